"""Every rule of manifest_check.py fails on a fault planted for it.

    manifest_faults.py RELEASE_DIR

Takes the release's real manifests, plants one fault at a time (a table below:
the rule that must catch it, and the change), and runs the checker on the
result. A case passes when the rule named in the table reports; the untouched
manifests must pass clean. A fault that cannot be planted (its text is gone
from the manifests) fails too, so the table cannot go stale unnoticed.
"""
import copy
import json
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import manifest_check as mc  # noqa: E402
from fault_tally import Tally  # noqa: E402


class NotPlanted(Exception):
    pass


def swap(old, new, count=1):
    """A text change: the first `count` occurrences of old become new."""
    def plant(text):
        if text.count(old) < count:
            raise NotPlanted(f"'{old}' is not in the text {count} times")
        return text.replace(old, new, count)
    return plant


# The release's version and date, for the faults that name them (set by main()).
RELEASE = {}


def swap_release(old, new):
    """swap() with {version} and {date} of the release filled in at planting."""
    def plant(text):
        return swap(old.format(**RELEASE), new.format(**RELEASE))(text)
    return plant


def resub(pattern, replacement):
    """A change by regular expression, once."""
    def plant(text):
        changed = re.sub(pattern, replacement, text, count=1)
        if changed == text:
            raise NotPlanted(f"/{pattern}/ is not in the text")
        return changed
    return plant


def repeat_first_zip_entry(text):
    start = text.index("- Architecture: x86\n  InstallerType: zip")
    end = text.index("- Architecture:", start + 1)
    return text[:end] + text[start:end] + text[end:]


def repeat_first_entry(head):
    """The entry that starts with head, twice (it ends where the next one or the file's end begins)."""
    def plant(text):
        start = text.index(head)
        ends = [i for i in (text.find("- Architecture:", start + 1), text.find("ManifestType:", start)) if i > 0]
        end = min(ends)
        return text[:end] + text[start:end] + text[end:]
    return plant


def repeat_first_entry_with(head, line):
    """The entry that starts with head, twice, the copy with line after its first line."""
    def plant(text):
        start = text.index(head)
        end = min(i for i in (text.find("- Architecture:", start + 1), text.find("ManifestType:", start)) if i > 0)
        entry = text[start:end]
        first, rest = entry.split("\n", 1)
        return text[:end] + f"{first}\n{line}\n{rest}" + text[end:]
    return plant


def rename(old_suffix, new_suffix):
    def plant(texts):
        name = next((n for n in texts if n.endswith(old_suffix)), None)
        if name is None:
            raise NotPlanted(f"no file ending {old_suffix}")
        texts = dict(texts)
        texts[name[:-len(old_suffix)] + new_suffix] = texts.pop(name)
        return texts
    return plant


def each(plant):
    """The same text change in every winget file."""
    def apply(texts):
        return {name: plant(text) for name, text in texts.items()}
    return apply


# The portable zip entries the manifests once had (winget/portable refuses
# them): written by main() for this release, so that the faults of the rules
# that apply to zip entries can still be planted, in a manifest with them.
ZIP_ENTRIES = ""


def with_zips(plant=None):
    """The zip entries added before the installer file's end, then plant."""
    def apply(text):
        marker = "ManifestType: installer\n"
        if marker not in text or not ZIP_ENTRIES:
            raise NotPlanted("no place for the zip entries")
        text = text.replace(marker, ZIP_ENTRIES + marker, 1)
        return plant(text) if plant else text
    return apply


def zip_entries(release):
    lines = []
    for arch, machine in (("win32", "x86"), ("win64", "x64")):
        z = release.files[f"Pointrix-{release.version}-{arch}.zip"]
        lines += [f"- Architecture: {machine}", "  InstallerType: zip", "  NestedInstallerType: portable",
                  "  NestedInstallerFiles:", "  - RelativeFilePath: Pointrix\\Pointrix.exe",
                  "    PortableCommandAlias: pointrix", f"  InstallerUrl: '{release.url(z.name)}'",
                  f"  InstallerSha256: {z.sha256.upper()}"]
    return "\n".join(lines) + "\n"


LOCALE, INSTALLER, VERSION = ".locale.en-US.yaml", ".installer.yaml", "Pointrix.Pointrix.yaml"
ZIP_NESTED = "  InstallerType: zip\n  NestedInstallerType: portable\n"
MSI_TYPE = "  InstallerType: msi\n"

# rule, what is planted, the file (by its name's end) or every file, the change
WINGET = [
    ("winget/yaml", "a tab in the indentation", INSTALLER, swap("  InstallerType: msi", "\tInstallerType: msi")),
    ("winget/required", "no ShortDescription", LOCALE, swap("ShortDescription:", "#ShortDescription:")),
    ("winget/unknown-key", "a misspelt key in an entry", INSTALLER, swap(MSI_TYPE, MSI_TYPE + "  Scopes: user\n")),
    ("winget/unknown-key", "a misspelt key at the top", LOCALE, swap("License: MIT", "Licence: MIT")),
    ("winget/type", "Tags as one text", LOCALE, swap("Tags:\n- mouse\n- cursor\n- tray\n", "Tags: mouse\n")),
    ("winget/length", "a two-letter ShortDescription", LOCALE,
     swap("ShortDescription: 'Mouse", "ShortDescription: 'ab'\nDescription: 'Mouse")),
    ("winget/length", "a 41-letter command alias", INSTALLER,
     with_zips(swap("PortableCommandAlias: pointrix", "PortableCommandAlias: " + "p" * 41))),
    ("winget/pattern", "a locale with an underscore", INSTALLER, swap(MSI_TYPE, MSI_TYPE + "  InstallerLocale: en_US\n")),
    ("winget/pattern", "a one-part identifier", VERSION, swap("PackageIdentifier: Pointrix.Pointrix",
                                                             "PackageIdentifier: Pointrix")),
    ("winget/pattern", "a date in another form", INSTALLER, swap_release("ReleaseDate: '{date}'", "ReleaseDate: '{date}x'")),
    ("winget/enum", "an upgrade behaviour winget lacks", INSTALLER, swap("UpgradeBehavior: install", "UpgradeBehavior: upgrade")),
    ("winget/enum", "a nested type winget lacks", INSTALLER,
     with_zips(swap("NestedInstallerType: portable", "NestedInstallerType: zip"))),
    ("winget/items", "a tag twice", LOCALE, swap("- tray\n", "- mouse\n")),
    ("winget/release-notes", "no release notes", LOCALE, resub(r"ReleaseNotes: \|-\n(  .*\n|\n)*", "")),
    ("winget/release-notes", "a note left out", LOCALE, resub(r"(ReleaseNotes: \|-\n(?:  [^-].*\n)*)  - .*\n", r"\1")),
    ("winget/release-notes", "a note cut short", LOCALE, resub(r"(ReleaseNotes: \|-\n(?:  [^-].*\n)*  - .*) \S+\n", r"\1\n")),
    ("winget/release-notes", "another version's note", LOCALE,
     lambda t: swap("ReleaseNotes: |-\n", "ReleaseNotes: |-\n  - " + RELEASE["other_note"] + "\n")(t)),
    ("winget/header", "a schema line for another version", VERSION,
     swap("winget-manifest.version.1.28.0", "winget-manifest.version.1.12.0")),
    ("winget/manifest-version", "1.12.0 throughout", None, each(swap("1.28.0", "1.12.0", 2))),
    ("winget/identity", "another version in the locale file", LOCALE, swap_release("PackageVersion: '{version}'", "PackageVersion: '{version}.1'")),
    ("winget/files", "the locale file named for another locale", None, rename(".locale.en-US.yaml", ".locale.de-DE.yaml")),
    ("winget/zip-nested", "a zip without its nested type", INSTALLER, with_zips(swap(ZIP_NESTED, "  InstallerType: zip\n"))),
    ("winget/zip-nested", "nested files on an MSI", INSTALLER,
     swap(MSI_TYPE, MSI_TYPE + "  NestedInstallerFiles:\n  - RelativeFilePath: Pointrix.exe\n")),
    ("winget/nested-file", "a nested file the zip lacks", INSTALLER,
     with_zips(swap("RelativeFilePath: Pointrix\\Pointrix.exe", "RelativeFilePath: Pointrix\\Pointrix64.exe"))),
    ("winget/nested-file", "a nested path with slashes", INSTALLER,
     with_zips(swap("RelativeFilePath: Pointrix\\Pointrix.exe", "RelativeFilePath: Pointrix/Pointrix.exe"))),
    ("winget/portable-scope", "a scope on the portable", INSTALLER, with_zips(swap(ZIP_NESTED, ZIP_NESTED + "  Scope: user\n"))),
    ("winget/portable", "the portable zip entries back", INSTALLER, with_zips()),
    ("winget/product-code", "a product code on the zip", INSTALLER,
     with_zips(swap(ZIP_NESTED, ZIP_NESTED + "  ProductCode: '{11111111-2222-3333-4444-555555555555}'\n"))),
    ("winget/product-code", "another product code on an MSI", INSTALLER, swap("  ProductCode: '{", "  ProductCode: '{0")),
    ("winget/msi-scope", "Scope: user on the MSI", INSTALLER, swap(MSI_TYPE, MSI_TYPE + "  Scope: user\n")),
    ("winget/duplicate", "the x86 zip twice", INSTALLER, with_zips(repeat_first_zip_entry)),
    ("winget/duplicate", "the x64 MSI twice", INSTALLER, repeat_first_entry("- Architecture: x64\n  InstallerType: msi")),
    ("winget/release", "an address of another release", INSTALLER, swap_release("/{version}/Pointrix-{version}-win32.msi",
                                                                          "/0.9.0/Pointrix-{version}-win32.msi")),
]


# rule, what is planted, the file, the change: cases the rule must let pass.
WINGET_PASSES = [
    # winget's own validator compares the scope as a value: an entry without a
    # scope and one with "machine" are two entries (winget/msi-scope still
    # refuses the scope on this MSI).
    ("winget/duplicate", "the x64 MSI again with Scope: machine", INSTALLER,
     repeat_first_entry_with("- Architecture: x64\n  InstallerType: msi", "  Scope: machine")),
]


def scoop_fault(change):
    def plant(doc):
        doc = copy.deepcopy(doc)
        change(doc)
        return doc
    return plant


def _set(path, value):
    def change(doc):
        *parents, last = path
        for key in parents:
            doc = doc[key]
        if value is DELETE:
            del doc[last]
        else:
            doc[last] = value
    return scoop_fault(change)


DELETE = object()
SCOOP = [
    ("scoop/json", "a trailing comma", "text", lambda text: text.replace('"MIT",', '"MIT",,', 1)),
    ("scoop/required", "no license", "doc", _set(["license"], DELETE)),
    ("scoop/unknown-key", "a misspelt key at the top", "doc", _set(["shortcut"], [["Pointrix.exe", "Pointrix"]])),
    ("scoop/unknown-key", "persist inside an architecture", "doc", _set(["architecture", "64bit", "persist"], "x.ini")),
    ("scoop/unknown-key", "an architecture Scoop lacks", "doc", _set(["architecture", "x64"], {})),
    ("scoop/type", "a number as description", "doc", _set(["description"], 5)),
    ("scoop/version", "another version", "doc", _set(["version"], "1.0.1")),
    ("scoop/hash", "a hash of the wrong length", "doc", _set(["architecture", "64bit", "hash"], "sha256:" + "a" * 63)),
    ("scoop/url", "a home page without a scheme", "doc", _set(["homepage"], "example.org/pointrix")),
    ("scoop/url", "a variable outside autoupdate", "doc",
     _set(["architecture", "32bit", "url"], "https://downloads.example.org/pointrix/$version/Pointrix-1.0.0-win32.zip")),
    ("scoop/shortcuts", "a shortcut without a name", "doc", _set(["shortcuts"], [["Pointrix.exe"]])),
    ("scoop/shortcuts", "a shortcut to a file the zip lacks", "doc", _set(["shortcuts"], [["Pointrix64.exe", "Pointrix"]])),
    ("scoop/regex", "checkver's regex unbalanced", "doc", _set(["checkver", "regex"], r"Pointrix-([\d.]+-win64\.zip")),
    ("scoop/checkver", "checkver capturing the major version only", "doc", _set(["checkver", "regex"], r"Pointrix-(\d+)")),
    ("scoop/autoupdate", "the folder named by the major version", "doc",
     _set(["autoupdate", "architecture", "64bit", "url"],
          "https://downloads.example.org/pointrix/$majorVersion/Pointrix-$version-win64.zip")),
    ("scoop/autoupdate", "hashes read beside each file", "doc", _set(["autoupdate", "hash", "url"], "$url.sha256")),
    ("scoop/release", "the 32-bit hash on the 64-bit zip", "doc",
     lambda doc: _set(["architecture", "64bit", "hash"], doc["architecture"]["32bit"]["hash"])(doc)),
    ("scoop/release", "an extract_dir the zip lacks", "doc", _set(["architecture", "32bit", "extract_dir"], "Pointrix-1.0.0")),
    ("scoop/persist", "pre_install making a misspelt file", "doc",
     lambda doc: _set(["pre_install"], doc["pre_install"].replace('$dir\\PointrixSetting.ini', '$dir\\PointrixSettings.ini'))(doc)),
    ("scoop/persist", "pre_install testing the app's folder", "doc",
     lambda doc: _set(["pre_install"], doc["pre_install"].replace('$persist_dir\\PointrixSetting.ini', '$dir\\PointrixSetting.ini'))(doc)),
    ("scoop/persist", "pre_install in a form not interpreted", "doc", _set(["pre_install"], 'Write-Host "hello"')),
    ("scoop/persist", "no pre_install", "doc", _set(["pre_install"], DELETE)),
]


def main(directory):
    global ZIP_ENTRIES
    release = mc.Release(directory)
    ZIP_ENTRIES = zip_entries(release)
    texts = mc.winget_texts(directory)
    RELEASE.update(version=release.version,
                   date=re.search(r"^ReleaseDate: '([^']*)'", texts[next(n for n in texts if n.endswith(INSTALLER))],
                                  re.M).group(1),
                   other_note=next(n[0] for v, n in mc.changelog_notes().items() if v != release.version and n))
    scoop_text = (pathlib.Path(directory) / "scoop/pointrix.json").read_text(encoding="utf-8")
    scoop_doc = json.loads(scoop_text)
    tally = Tally(24)
    every = {**texts, "scoop/pointrix.json": scoop_text}
    tally.clean("the release's own manifests", mc.check_winget(texts, release) + mc.check_scoop(scoop_text, release)
                + mc.check_ready(every, release))
    # What the manifests say about their addresses: the mark dropped where
    # release.conf has placeholders, or claimed where it has real ones.
    name = next(n for n in texts if n.endswith(INSTALLER))
    if release.placeholders():
        unmarked = {**every, name: "\n".join(l for l in texts[name].splitlines() if "NOT READY" not in l)}
        tally.verdict("release/placeholder", "the installer file without its not-ready line",
                      mc.check_ready(unmarked, release))
    else:
        marked = {**every, name: "# NOT READY FOR SUBMISSION: placeholder addresses.\n" + texts[name]}
        tally.verdict("release/placeholder", "a not-ready line with real addresses", mc.check_ready(marked, release))

    for rule, what, target, plant in WINGET:
        try:
            if target is None:
                planted = plant(texts)
            else:
                name = next(n for n in texts if n.endswith(target))
                planted = {**texts, name: plant(texts[name])}
        except (NotPlanted, ValueError, StopIteration) as e:
            tally.unplanted(rule, what, e)
            continue
        tally.verdict(rule, what, mc.check_winget(planted, release))

    for rule, what, target, plant in WINGET_PASSES:
        name = next(n for n in texts if n.endswith(target))
        tally.silent(rule, what, mc.check_winget({**texts, name: plant(texts[name])}, release))

    for rule, what, form, plant in SCOOP:
        try:
            text = plant(scoop_text) if form == "text" else json.dumps(plant(scoop_doc), indent=4)
        except (KeyError, NotPlanted) as e:
            tally.unplanted(rule, what, e)
            continue
        if form == "text" and text == scoop_text:
            tally.unplanted(rule, what, "the text did not change")
            continue
        tally.verdict(rule, what, mc.check_scoop(text, release))

    return tally.result()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
