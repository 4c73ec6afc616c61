#!/usr/bin/env bash
# One version from one commit, in every state of a release, on a clone of
# this source (with the working tree's edits committed): what scripts/release
# --check lets through and refuses, what scripts/cut-release and
# scripts/record-digest refuse, and which sides tests/release/upgrade.sh
# --plan chooses before a cut, right after one, after its digest is recorded
# and once the source moves on again. Before a cut the plan also cuts a copy
# and has it checked, so the copy path works whether [Unreleased] holds notes
# or not. Nothing is built here: the upgrade itself runs under Wine in
# upgrade.sh, in the state this source is in.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/release-lib"
work=$root/build/release-test/states
repo=$work/repo
failed=0
log() { printf '[states %s] %s\n' "$(date +%T)" "$*" >&2; }
fail() { log "FAIL: $*"; failed=1; }
export GIT_AUTHOR_NAME=Pointrix-test GIT_AUTHOR_EMAIL=test@pointrix.invalid
export GIT_COMMITTER_NAME=Pointrix-test GIT_COMMITTER_EMAIL=test@pointrix.invalid

rm -rf "$work"
mkdir -p "$work"
git clone -q "$root" "$repo" || { log "FAIL: cannot clone $root"; exit 1; }
(cd "$root" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done | tar --null -T - -cf -) |
  tar -xf - -C "$repo"
cd "$repo" || exit 1
git add -A && { git diff --cached --quiet || git commit -q -m "The working tree's edits"; }

# refuses NAME PATTERN CMD...: CMD fails and says PATTERN (an extended regex).
refuses() {
  local name=$1 pattern=$2 out; shift 2
  if out=$("$@" 2>&1); then
    fail "$name: '$*' was not refused"
  elif ! grep -qE "$pattern" <<<"$out"; then
    fail "$name: '$*' was refused without /$pattern/: $(tail -n 3 <<<"$out" | tr '\n' ' ')"
  else
    log "ok: $name: refused ($(grep -E "$pattern" <<<"$out" | head -n1 | sed 's/^ *//'))"
  fi
}
passes() {
  local name=$1 out; shift
  if out=$("$@" 2>&1); then log "ok: $name"; else fail "$name: '$*' failed: $(tail -n 3 <<<"$out" | tr '\n' ' ')"; fi
}
# plan NAME [OLD] EXPECTED...: upgrade.sh --plan prints these lines (each a regex, in order).
plan() {
  local name=$1 old=$2 out line; shift 2
  out=$(bash tests/release/upgrade.sh --plan $old 2>"$work/plan.err") ||
    { fail "$name: the plan failed: $(tail -n 5 "$work/plan.err" | tr '\n' ' ')"; return; }
  for line in "$@"; do
    grep -qE "^$line\$" <<<"$out" || { fail "$name: the plan has no line /$line/: $(tr '\n' '|' <<<"$out")"; return; }
  done
  log "ok: $name: $(tr '\n' '|' <<<"$out")"
}
add_note() {
  sed -i "s/^## \[Unreleased\]\$/## [Unreleased]\n\n- $1/" CHANGELOG.md
  git commit -q -am "Note: $1"
}

version=$(head -n1 VERSION)
read -r published _ < <(release_record "$version")
[[ -n $published ]] || { log "FAIL: $version is not recorded in packaging/releases.txt: this source is in no state to test"; exit 1; }
IFS=. read -r major minor _ <<<"$version"
next=$major.$((minor + 1)).0 after=$major.$((minor + 2)).0
date=$(sed -n "s/^## \[${version//./\\.}\] - //p" CHANGELOG.md)

log "before a cut: $version published from ${published:0:12}, the source moved on"
(( $(unreleased_notes) > 0 )) || add_note "A change."
refuses "notes under [Unreleased]" "notes under \[Unreleased\]" scripts/release --check
plan "before a cut, with notes" "" "state: before a cut.*" "old: $version from ${published:0:12}.*" \
  "new: $next, this source cut in a copy.*" "cut copy: $next cut and releasable"
plan "before a cut, from 1.0.0" 1.0.0 "old: 1.0.0 from 13a6d6885aa7.*" "new: $next, this source cut in a copy.*"
echo change >>README.md
refuses "uncommitted changes" "uncommitted changes" scripts/release --check
refuses "a cut over uncommitted changes" "uncommitted changes" scripts/cut-release "$next"
git checkout -q README.md
sed -i '/^## \[Unreleased\]$/,/^## \[/{/^- /d}' CHANGELOG.md
git commit -q -am "No notes"
refuses "other source under a published version" "was cut at ${published:0:12}.*differs" scripts/release --check
refuses "a cut with no notes" "nothing under \[Unreleased\]" scripts/cut-release "$next"
plan "before a cut, no notes" "" "state: before a cut.*" "new: $next, this source cut in a copy.*" \
  "cut copy: $next cut and releasable"
sed -i "/^$version /d" packaging/releases.txt && git commit -q -am "Drop the record"
refuses "a version never recorded" "not recorded.*did not set it" scripts/release --check
git reset -q --hard HEAD~1

log "right after a cut"
add_note "The next version's change."
passes "the cut" scripts/cut-release "$next" "$date"
read -r cut digest < <(release_record "$next")
[[ $cut == $(git rev-parse HEAD~1) && -z $digest && $(git log -1 --format=%s HEAD~1) == "Release $next" ]] ||
  fail "the cut recorded '$cut $digest', not the commit 'Release $next' ($(git rev-parse HEAD~1)) without a digest"
passes "a release from the record's commit" scripts/release --check
git checkout -q --detach "$cut"
passes "a release from the cut itself, before its record" scripts/release --check
git checkout -q -
plan "right after a cut" "" "state: cut.*" "old: $version from ${published:0:12}.*" "new: $next, this source \(dist/release\)"
plan "right after a cut, from 1.0.0" 1.0.0 "old: 1.0.0 from 13a6d6885aa7.*" "new: $next, this source \(dist/release\)"
refuses "the same version cut twice" "not newer" scripts/cut-release "$next"

log "after recording the digest"
files=$work/published
mkdir -p "$files"
printf 'Format: Pointrix BUILDINFO 1\nVersion: %s\nRelease: yes\nSource-Commit: %s\n' "$next" "$(git rev-parse HEAD)" >"$files/BUILDINFO"
(cd "$files" && sha256sum BUILDINFO >SHA256SUMS)
refuses "a digest of files from another commit" "was made from" scripts/record-digest "$next" "$files"
sed -i "s/^Source-Commit: .*/Source-Commit: $cut/" "$files/BUILDINFO"
(cd "$files" && sha256sum BUILDINFO >SHA256SUMS)
passes "recording the digest" scripts/record-digest "$next" "$files"
[[ $(release_record "$next") == "$cut $(sha256sum <"$files/SHA256SUMS" | cut -d' ' -f1)" ]] ||
  fail "the record of $next is '$(release_record "$next")'"
passes "a release after the digest's record" scripts/release --check
plan "after recording" "" "state: cut.*" "old: $version from ${published:0:12}.*" "new: $next, this source \(dist/release\)"

log "the source moves on after $next"
echo "// later" >>src/app/main.cpp && git commit -q -am "Later work"
refuses "$next again from later source" "was cut at ${cut:0:12}.*differs" scripts/release --check
plan "after the next release, before a cut" "" "state: before a cut.*" "old: $next from ${cut:0:12}.*" \
  "new: $after, this source cut in a copy.*" "cut copy: $after cut and releasable"

(( failed == 0 )) && { log "PASS"; rm -rf "$work"; }
exit "$failed"
