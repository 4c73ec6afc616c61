"""What the release checkers share: the list of faults a checker found, and
the tally of its planted faults (each must be reported by the rule it was
planted for, and the unplanted release must pass)."""


class Failures(list):
    """What a checker found: one "RULE: what" line per fault."""

    def add(self, rule, what):
        self.append(f"{rule}: {what}")


class Tally:
    def __init__(self, width):
        self.passed = self.failed = 0
        self.width = width

    def ok(self, text):
        self.passed += 1
        print(f"ok   {text}")

    def fail(self, text):
        self.failed += 1
        print(f"FAIL {text}")

    def clean(self, what, failures):
        if failures:
            self.fail(f"{what}: {list(failures)}")
        else:
            self.ok(f"{what} passes")

    def unplanted(self, rule, what, why):
        self.fail(f"{rule:<{self.width}} {what}: could not be planted ({why})")

    def verdict(self, rule, what, failures):
        hit = [x for x in failures if x.startswith(rule + ":")]
        if hit:
            self.ok(f"{rule:<{self.width}} {what}: {hit[0][len(rule) + 2:]}")
        else:
            self.fail(f"{rule:<{self.width}} {what}: not reported; the checker said {list(failures) or 'nothing'}")

    def silent(self, rule, what, failures):
        """A case the rule must let pass (the other rules may say what they like)."""
        hit = [x for x in failures if x.startswith(rule + ":")]
        if hit:
            self.fail(f"{rule:<{self.width}} {what}: reported, but must not be: {hit[0][len(rule) + 2:]}")
        else:
            self.ok(f"{rule:<{self.width}} {what}: not reported, as it must not be")

    def result(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
