#!/usr/bin/env bash
# An upgrade from the last published release, rebuilt from the commit that
# packaging/releases.txt records for it, to this source, under Wine.
#
# The MSI: the old one installed quietly with STARTUP=0 and run, its choices
# saved by 終了 and the program running again when the upgrade comes (closed
# first, as the Restart Manager would); the new MSI installed quietly as
# winget runs it (/quiet /norestart /log). Then: one product in the uninstall
# entries, the exe replaced (its version resource names the new version), no
# Startup shortcut and the saved choice still 0, the settings file as the old
# program left it, and the new exe, started as a user would, reading it. An
# uninstall removes everything but the settings file. The zip: the old one
# unpacked and run, the new one unpacked over it: the exe replaced, the
# settings kept and read.
#
# The new side is dist/release when VERSION is a version not published yet.
# While VERSION is still the published one (before a cut), it is a test copy
# of the working tree cut to the next minor version by scripts/cut-release
# and released there: the same source, so the upgrade is the one users will
# get, but under a version number that the cut itself will choose.
#
# The old release is built once per commit and kept in build/release-old/.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../e2e/lib.sh"
root=$E2E_ROOT
t0=$(date +%s)

# The newest published version up to VERSION (VERSION itself before a cut),
# and its commit.
version=$(head -n1 "$root/VERSION")
read -r old old_commit < <(awk '!/^#/ && NF == 3 { print $1, $3 }' "$root/packaging/releases.txt" |
  while read -r ver commit; do
    [[ $(printf '%s\n%s\n' "$ver" "$version" | sort -V | head -n1) == "$ver" ]] && echo "$ver $commit"
  done | sort -V | tail -n1)
[[ -n ${old-} ]] || { echo "upgrade: packaging/releases.txt names no release up to $version" >&2; exit 1; }

log() { printf '[upgrade %s] %s\n' "$(date +%T)" "$*" >&2; }
old_dir=$root/build/release-old/$old_commit
if ! (cd "$old_dir/release" 2>/dev/null && sha256sum --quiet -c SHA256SUMS); then
  log "building $old from $old_commit"
  rm -rf "$old_dir"
  mkdir -p "$old_dir/src"
  git -C "$root" archive "$old_commit" | tar -x -C "$old_dir/src" || { log "FAIL: no source of $old_commit"; exit 1; }
  (cd "$old_dir/src" && scripts/release --out "$old_dir/release") >"$old_dir/release.log" 2>&1 ||
    { tail -n 20 "$old_dir/release.log" >&2; log "FAIL: $old's release failed"; exit 1; }
  rm -rf "$old_dir/src"
fi
log "$old from $old_commit ready after $(( $(date +%s) - t0 )) s"

# The new release.
new=$version new_release=$root/dist/release
if grep -q "^$version " <(grep -v '^#' "$root/packaging/releases.txt"); then
  IFS=. read -r major minor _ <<<"$version"
  new=$major.$((minor + 1)).0
  copy=$root/build/release-test/upgrade-src
  log "$version is published: releasing this source as $new in a cut copy"
  rm -rf "$copy"
  mkdir -p "$copy"
  (cd "$root" && git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$copy" || { log "FAIL: copying the source failed"; exit 1; }
  # Dated as the published version, so that the cut copy builds the same
  # on any day; not a git checkout, so BUILDINFO says "unknown" commit.
  (cd "$copy" && scripts/cut-release "$new" "$(sed -n "s/^## \[${version//./\\.}\] - //p" CHANGELOG.md)" &&
    scripts/release --out "$copy/release") >"$root/build/release-test/upgrade-release.log" 2>&1 ||
    { tail -n 20 "$root/build/release-test/upgrade-release.log" >&2; log "FAIL: releasing the cut copy failed"; exit 1; }
  new_release=$copy/release
fi
[[ -f $new_release/Pointrix-$new-win64.msi ]] || { log "FAIL: no $new_release/Pointrix-$new-win64.msi"; exit 1; }
log "$new ready after $(( $(date +%s) - t0 )) s"

e2e_init upgrade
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

# ---- the MSI
e2e_msiexec /i "$old_dir/release/Pointrix-$old-win64.msi" STARTUP=0 /qn || e2e_fail "installing $old failed"
[[ $(entries) == "$old " ]] || e2e_fail "after installing $old: entries $(entries)"
[[ -f $menu && ! -e $startup ]] || e2e_fail "$old with STARTUP=0: the Start-menu shortcut missing or a Startup one made"
run "$dir"
e2e_choose 'カーソルジャンプ' || e2e_fail "could not choose カーソルジャンプ in $old"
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
[[ -e $startup ]] && e2e_fail "the upgrade made a Startup shortcut although $old was installed with STARTUP=0"
[[ $(saved_startup) == 0 ]] || e2e_fail "the saved Startup choice is '$(saved_startup)', not 0"
[[ -f $menu ]] || e2e_fail "the upgrade left no Start-menu shortcut"
cmp -s "$ini" "$E2E_WORK/settings.old" || e2e_fail "the upgrade changed the settings file"
# No process is left: the package starts nothing, and the Restart Manager
# restarts only a program that registered itself, which $old did not.
e2e_program_running && e2e_fail "a Pointrix runs after the upgrade"
run "$dir"
e2e_open_menu || e2e_fail "no menu on $new's icon"
checks=$(e2e_menu_checks)
[[ $checks == "0 1 0" ]] || e2e_fail "$new reads the checks $checks (Inertia Jump Saver), not $old's 0 1 0"
e2e_close_menu || e2e_fail "the menu did not close"
how_new=$(close_for "for the uninstall") || exit 1
e2e_log "$new $how_new"
stop_prefix

e2e_msiexec /x "$new_release/Pointrix-$new-win64.msi" /qn || e2e_fail "the uninstall failed"
[[ -z $(entries) ]] || e2e_fail "after the uninstall: entries $(entries)"
for f in "$dir/Pointrix.exe" "$dir/README.txt" "$dir/LICENSE.txt" "$menu" "$startup"; do
  [[ -e $f ]] && e2e_fail "the uninstall left ${f#"$user"/}"
done
[[ -f $ini ]] || e2e_fail "the uninstall removed the settings file"
grep -q '^\[Software\\\\Pointrix\]' "$WINEPREFIX/user.reg" && e2e_fail "the uninstall left HKCU\\Software\\Pointrix"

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
