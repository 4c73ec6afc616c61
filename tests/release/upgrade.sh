#!/usr/bin/env bash
# An upgrade from a published release, rebuilt from the commit that
# packaging/releases.txt records for it, to this source, under Wine.
#
#   tests/release/upgrade.sh [--plan] [OLD_VERSION]
#
# OLD_VERSION (default: the newest recorded release before this source) must
# be recorded; scripts/test runs it for that one and for 1.0.0.
#
# The MSI, with each Startup choice: the old one installed quietly (with
# STARTUP=0, then without) and run, its choices saved by 終了 and the program
# running again when the upgrade comes (closed first, as the Restart Manager
# would); the new MSI installed quietly as winget runs it (/quiet /norestart
# /log). Then: one product in the uninstall entries, the exe replaced (its
# version resource names the new version), the Startup shortcut and the saved
# choice as the old install had them, the settings file as the old program
# left it, and the new exe, started as a user would, reading it. An
# uninstall removes everything but the settings file. The zip: the old one
# unpacked and run, the new one unpacked over it: the exe replaced, the
# settings kept and read.
#
# The new side, by the state of the source:
# - cut: VERSION is recorded and this source is its cut's (right after
#   scripts/cut-release, and after its digest is recorded): dist/release.
# - not recorded: VERSION set by hand and never recorded: dist/release too.
# - before a cut: VERSION is a published version and the source has moved
#   on: a copy of the working tree, made a git repository, cut to the next
#   minor version by scripts/cut-release (with a note of its own when
#   [Unreleased] is empty) and released there with scripts/release's own
#   checks, under the version number the next cut will choose.
# --plan prints the state, both sides and, before a cut, makes the cut in
# the copy and asks scripts/release --check there, then stops: no build, no
# Wine (tests/release/states.sh runs it in every state).
#
# The old release is built once per commit, in a clone of it, and kept in
# build/release-old/; the test says whether it matches the published digest.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../e2e/lib.sh"
root=$E2E_ROOT
. "$root/scripts/release-lib"
t0=$(date +%s)
plan=
[[ ${1-} == --plan ]] && { plan=1; shift; }
want_old=${1-}

log() { printf '[upgrade %s] %s\n' "$(date +%T)" "$*" >&2; }
die() { log "FAIL: $*"; exit 1; }
# Commits made in the copy, whoever runs the test.
export GIT_AUTHOR_NAME=Pointrix-test GIT_AUTHOR_EMAIL=test@pointrix.invalid
export GIT_COMMITTER_NAME=Pointrix-test GIT_COMMITTER_EMAIL=test@pointrix.invalid

version=$(head -n1 "$root/VERSION")
records=$(release_records "$root/packaging/releases.txt")
record_of() { awk -v v="$1" '$1 == v' <<<"$records"; }
# The newest recorded release below (or, with "=", up to) a version.
newest_before() {
  local v
  while read -r v _; do
    [[ $v == "$1" && ${2-} != = ]] && continue
    [[ $(printf '%s\n%s\n' "$v" "$1" | sort -V | head -n1) == "$v" ]] && echo "$v"
  done <<<"$records" | sort -V | tail -n1
}

cut_commit=$(record_of "$version" | cut -d' ' -f2)
if [[ -n $cut_commit ]] && git -C "$root" diff --quiet "$cut_commit" -- . ':(exclude)packaging/releases.txt' 2>/dev/null &&
   [[ -z $(git -C "$root" status --porcelain -- . ':(exclude)packaging/releases.txt') ]]; then
  state=cut new=$version
  default_old=$(newest_before "$version")
elif [[ -z $cut_commit ]]; then
  state="not recorded" new=$version
  default_old=$(newest_before "$version")
else
  state="before a cut"
  IFS=. read -r major minor _ <<<"$version"
  new=$major.$((minor + 1)).0
  default_old=$(newest_before "$version" =)
fi
old=${want_old:-$default_old}
[[ -n $old ]] || die "packaging/releases.txt records no release before $version"
read -r _ old_commit old_digest < <(record_of "$old") || die "packaging/releases.txt does not record $old"
[[ $old_digest == - ]] && old_digest=
echo "state: $state (VERSION $version${cut_commit:+, cut at ${cut_commit:0:12}})"
echo "old: $old from ${old_commit:0:12}${old_digest:+, published SHA256SUMS digest ${old_digest:0:16}…}"

# The cut copy: this source as the next version, made as a release is.
copy=$root/build/release-test/upgrade-src
cut_copy() {
  local stamp date
  stamp=$( (cd "$root" && git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done | LC_ALL=C sort -z | xargs -0 sha256sum) |
    sha256sum | cut -d' ' -f1)
  if [[ -f $copy/.git/source && $(cat "$copy/.git/source") == "$new $stamp" ]] &&
     (cd "$copy/release" 2>/dev/null && sha256sum --quiet -c SHA256SUMS); then
    return 0
  fi
  rm -rf "$copy"
  mkdir -p "$copy"
  (cd "$root" && git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$copy" || return 1
  # Dated as the published version, so that the copy builds the same on any day.
  date=$(sed -n "s/^## \[${version//./\\.}\] - //p" "$copy/CHANGELOG.md")
  (
    cd "$copy" && git init -q && git add -A && git commit -q -m "This source" || exit 1
    if (( $(unreleased_notes) == 0 )); then
      sed -i "s/^## \[Unreleased\]\$/## [Unreleased]\n\n- The changes since $version./" CHANGELOG.md
      git commit -q -am "A note for the test's cut" || exit 1
    fi
    scripts/cut-release "$new" "$date" && scripts/release --check
  ) || return 1
  echo "$new $stamp" >"$copy/.git/source.pending"
}

case $state in
  "before a cut")
    echo "new: $new, this source cut in a copy ($copy)"
    mkdir -p "$root/build/release-test"
    cut_copy >"$root/build/release-test/upgrade-cut.log" 2>&1 ||
      { tail -n 20 "$root/build/release-test/upgrade-cut.log" >&2; die "cutting the copy as $new failed"; }
    [[ -z $plan ]] || { echo "cut copy: $new cut and releasable"; exit 0; }
    new_release=$copy/release
    if [[ -f $copy/.git/source.pending ]]; then
      log "releasing this source as $new in the cut copy"
      (cd "$copy" && scripts/release --out "$copy/release") >"$root/build/release-test/upgrade-release.log" 2>&1 ||
        { tail -n 20 "$root/build/release-test/upgrade-release.log" >&2; die "releasing the cut copy failed"; }
      mv "$copy/.git/source.pending" "$copy/.git/source"
    fi ;;
  *)
    echo "new: $new, this source (dist/release)"
    [[ -z $plan ]] || exit 0
    new_release=$root/dist/release ;;
esac
[[ -f $new_release/Pointrix-$new-win64.msi ]] || die "no $new_release/Pointrix-$new-win64.msi"
log "$new ready after $(( $(date +%s) - t0 )) s"

old_dir=$root/build/release-old/$old_commit
if ! (cd "$old_dir/release" 2>/dev/null && sha256sum --quiet -c SHA256SUMS); then
  log "building $old from $old_commit"
  rm -rf "$old_dir"
  mkdir -p "$old_dir"
  { git clone -q --no-checkout "$root" "$old_dir/src" && git -C "$old_dir/src" checkout -q --detach "$old_commit"; } ||
    die "no source of $old_commit"
  (cd "$old_dir/src" && scripts/release --out "$old_dir/release") >"$old_dir/release.log" 2>&1 ||
    { tail -n 20 "$old_dir/release.log" >&2; die "$old's release failed"; }
  rm -rf "$old_dir/src"
fi
rebuilt=$(sha256sum <"$old_dir/release/SHA256SUMS" | cut -d' ' -f1)
if [[ -z $old_digest ]]; then
  log "$old rebuilt from ${old_commit:0:12}: SHA256SUMS $rebuilt; no published digest recorded to compare"
elif [[ $rebuilt == "$old_digest" ]]; then
  log "$old rebuilt from ${old_commit:0:12}: its SHA256SUMS matches the published digest: these are the files users have"
else
  log "$old rebuilt from ${old_commit:0:12}: its SHA256SUMS $rebuilt DIFFERS from the published $old_digest:" \
      "the tools differ from its BUILDINFO's (the upgrade below is from the rebuild)"
fi
log "$old ready after $(( $(date +%s) - t0 )) s"

e2e_init "upgrade-$old"
for v in "$old:$old_dir/release" "$new:$new_release"; do
  unzip -q "${v#*:}/Pointrix-${v%%:*}-win64.zip" -d "$E2E_WORK/zip-${v%%:*}" || e2e_fail "cannot unpack ${v%%:*}'s zip"
done
new_exe=$E2E_WORK/zip-$new/Pointrix/Pointrix.exe

user=$WINEPREFIX/drive_c/users/$(id -un)
dir=$user/AppData/Local/Programs/Pointrix
menu=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Pointrix.lnk
startup=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/StartUp/Pointrix.lnk
ini=$dir/PointrixSetting.ini

# The uninstall entries named Pointrix, as "version" lines.
entries() {
  awk '/^\[/ { entry = ($0 ~ /\\\\Uninstall\\\\\{/) }
       entry && /^"DisplayName"="Pointrix"/ { n++ }
       entry && /^"DisplayVersion"=/ { v = $0; sub(/^"DisplayVersion"="/, "", v); sub(/"$/, "", v); print v }' \
    "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | sort | tr '\n' ' '
}
saved_startup() {
  awk '/^\[Software\\\\Pointrix\]/ { on = 1; next } /^\[/ { on = 0 } on && /^"Startup"=/ { gsub(/"/, "", $0); sub(/^Startup=/, ""); print }' \
    "$WINEPREFIX/user.reg"
}
exe_version() { /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import release_check as r; print(r.fixed_version(open(sys.argv[2], "rb").read())[0])' "$here" "$1"; }
# run EXE_DIR: starts the exe there by its full path, as a shortcut does, and waits for its icon.
run() {
  E2E_APP_DIR=$1
  e2e_launch
  e2e_wait_process 60 || e2e_fail "$1/Pointrix.exe did not start"
  e2e_wait_tray_icon 60 || e2e_fail "no icon in the notification area"
}
quit() {
  e2e_choose '終了' || e2e_fail "choosing 終了 failed"
  e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
}
# close WHY: what the Restart Manager does before an upgrade replaces the
# running exe: WM_QUERYENDSESSION and WM_ENDSESSION with ENDSESSION_CLOSEAPP,
# then WM_CLOSE while it still runs. Prints how the program ended.
close_for() {
  e2e_end_session closeapp || e2e_fail "the program did not answer the end of session $1"
  if e2e_wait 5 "the program's end" e2e_program_ended; then
    echo "ended at ENDSESSION_CLOSEAPP"
    return
  fi
  e2e_probe close >/dev/null
  e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "neither ENDSESSION_CLOSEAPP nor WM_CLOSE ended it $1"
  echo "ended at WM_CLOSE, after ENDSESSION_CLOSEAPP"
}
stop_prefix() {
  "$E2E_WINESERVER" -k
  e2e_wait 10 "the prefix to stop" e2e_no_wine_left || e2e_fail "the prefix did not stop"
}

# ---- the MSI, once with each Startup choice of the old install: STARTUP=0
# with カーソルジャンプ chosen, then the default (a Startup shortcut) with
# スクリーンセーバー起動 chosen over the settings the first pass left (not
# 慣性付加: Wine's menu misses the click that closes it while the inertia runs).
msi_upgrade() { # STARTUP_ARG ITEM CHECKS
  local arg=$1 item=$2 want=$3 choice=${1#STARTUP=} how how_new checks
  [[ -n $arg ]] || choice=1
  e2e_log "the MSI: $old installed with ${arg:-no STARTUP}, $item chosen, upgraded to $new"
  e2e_msiexec /i "$old_dir/release/Pointrix-$old-win64.msi" $arg /qn || e2e_fail "installing $old ${arg:-} failed"
  [[ $(entries) == "$old " ]] || e2e_fail "after installing $old: entries $(entries)"
  [[ -f $menu ]] || e2e_fail "$old left no Start-menu shortcut"
  if (( choice )); then
    [[ -f $startup ]] || e2e_fail "$old with ${arg:-no STARTUP} made no Startup shortcut"
  else
    [[ -e $startup ]] && e2e_fail "$old with $arg made a Startup shortcut"
  fi
  run "$dir"
  e2e_choose "$item" || e2e_fail "could not choose $item in $old"
  quit
  cp "$ini" "$E2E_WORK/settings.old"
  stop_prefix
  run "$dir"
  how=$(close_for "for the upgrade") || exit 1
  e2e_log "$old $how"
  cmp -s "$ini" "$E2E_WORK/settings.old" || e2e_fail "closing $old for the upgrade changed its settings file"
  stop_prefix

  e2e_msiexec /i "$new_release/Pointrix-$new-win64.msi" /quiet /norestart /log "C:\\upgrade.log" ||
    e2e_fail "the quiet upgrade to $new failed"
  [[ $(entries) == "$new " ]] || e2e_fail "after the upgrade: entries $(entries), not $new alone"
  cmp -s "$dir/Pointrix.exe" "$new_exe" || e2e_fail "the installed exe is not $new's"
  [[ $(exe_version "$dir/Pointrix.exe") == "$new.0" ]] ||
    e2e_fail "the installed exe's version resource says $(exe_version "$dir/Pointrix.exe"), not $new.0"
  if (( choice )); then
    [[ -f $startup ]] || e2e_fail "the upgrade dropped the Startup shortcut of $old installed with ${arg:-no STARTUP}"
  else
    [[ -e $startup ]] && e2e_fail "the upgrade made a Startup shortcut although $old was installed with $arg"
  fi
  [[ $(saved_startup) == "$choice" ]] || e2e_fail "the saved Startup choice is '$(saved_startup)', not $choice"
  [[ -f $menu ]] || e2e_fail "the upgrade left no Start-menu shortcut"
  cmp -s "$ini" "$E2E_WORK/settings.old" || e2e_fail "the upgrade changed the settings file"
  # No process is left: the package starts nothing, and Wine has no Restart
  # Manager to start again a program that registered itself (1.1.0 on do).
  e2e_program_running && e2e_fail "a Pointrix runs after the upgrade"
  run "$dir"
  e2e_open_menu || e2e_fail "no menu on $new's icon"
  checks=$(e2e_menu_checks)
  [[ $checks == "$want" ]] || e2e_fail "$new reads the checks $checks (Inertia Jump Saver), not $old's $want"
  e2e_close_menu || e2e_fail "the menu did not close"
  how_new=$(close_for "for the uninstall") || exit 1
  e2e_log "$new $how_new"
  stop_prefix

  e2e_msiexec /x "$new_release/Pointrix-$new-win64.msi" /qn || e2e_fail "the uninstall failed"
  [[ -z $(entries) ]] || e2e_fail "after the uninstall: entries $(entries)"
  local f
  for f in "$dir/Pointrix.exe" "$dir/README.txt" "$dir/LICENSE.txt" "$menu" "$startup"; do
    [[ -e $f ]] && e2e_fail "the uninstall left ${f#"$user"/}"
  done
  [[ -f $ini ]] || e2e_fail "the uninstall removed the settings file"
  grep -q '^\[Software\\\\Pointrix\]' "$WINEPREFIX/user.reg" && e2e_fail "the uninstall left HKCU\\Software\\Pointrix"
}
msi_upgrade STARTUP=0 'カーソルジャンプ' "0 1 0"
msi_upgrade "" 'スクリーンセーバー起動' "0 1 1"

# ---- the zip
folder=$E2E_WORK/portable
unzip -q "$old_dir/release/Pointrix-$old-win64.zip" -d "$folder" || e2e_fail "cannot unpack $old's zip"
run "$folder/Pointrix"
e2e_choose 'スクリーンセーバー起動' || e2e_fail "could not choose スクリーンセーバー起動 in $old"
quit
cp "$folder/Pointrix/PointrixSetting.ini" "$E2E_WORK/portable.old"
stop_prefix
unzip -q -o "$new_release/Pointrix-$new-win64.zip" -d "$folder" || e2e_fail "cannot unpack $new's zip over $old's"
cmp -s "$folder/Pointrix/Pointrix.exe" "$new_exe" || e2e_fail "the folder's exe is not $new's"
cmp -s "$folder/Pointrix/PointrixSetting.ini" "$E2E_WORK/portable.old" || e2e_fail "unpacking $new changed the settings"
run "$folder/Pointrix"
e2e_open_menu || e2e_fail "no menu on $new's icon"
checks=$(e2e_menu_checks)
[[ $checks == "0 0 1" ]] || e2e_fail "$new from the zip reads the checks $checks, not $old's 0 0 1"
e2e_close_menu || e2e_fail "the menu did not close"
log "upgrade $old -> $new took $(( $(date +%s) - t0 )) s"
e2e_pass
