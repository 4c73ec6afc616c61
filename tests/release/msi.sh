#!/usr/bin/env bash
# The win64 MSI through its life under Wine: a quiet install puts the exe into
# %LOCALAPPDATA%\Programs\Pointrix with a Start-menu and a Startup shortcut to
# it and does not start it; the installed exe starts, shows its icon and 終了
# writes its settings file. STARTUP=0 over it drops the Startup shortcut, and a
# newer build (a test-only version bump) without STARTUP keeps it dropped; an
# older one is refused; the uninstall removes the exe and the shortcuts and
# keeps the settings file.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../e2e/lib.sh"
version=$(head -n1 "$E2E_ROOT/VERSION")
release=$E2E_ROOT/dist/release
msi=$release/Pointrix-$version-win64.msi
[[ -f $msi ]] || { echo "msi: $msi is missing (run scripts/release)" >&2; exit 1; }

e2e_init msi
# The bumped builds: the same files, other versions.
stage=$E2E_WORK/stage
unzip -q "$release/Pointrix-$version-win64.zip" -d "$stage" || e2e_fail "cannot unpack the win64 zip"
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
older=$major.$((minor - 1)).0
(( minor > 0 )) || older=$((major - 1)).0.0
for v in "$newer" "$older"; do
  "$E2E_ROOT/scripts/msi" win64 "$v" "$stage/Pointrix" "$E2E_WORK/Pointrix-$v.msi" ||
    e2e_fail "building the $v MSI failed"
done

user=$WINEPREFIX/drive_c/users/$(id -un)
dir=$user/AppData/Local/Programs/Pointrix
menu=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Pointrix.lnk
startup=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/StartUp/Pointrix.lnk
exe_dos="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Pointrix\\Pointrix.exe"

# msiexec ARGS...: runs it away from the display (no desktop to outlive it),
# waits for every process of the prefix to end, returns its exit code.
msiexec() {
  local rc
  e2e_log "msiexec $*"
  env -u DISPLAY WINEDEBUG=-all "$E2E_WINE64" msiexec "$@" >>"$E2E_WORK/msiexec.log" 2>&1
  rc=$?
  timeout 120 "$E2E_WINESERVER" -w || e2e_fail "the prefix still runs something after msiexec $*"
  return "$rc"
}
# The installed products' versions, as the uninstall entries name them.
installed_versions() {
  awk '/^\[/ { entry = ($0 ~ /\\\\Uninstall\\\\\{/) }
       entry && /^"DisplayVersion"=/ { v = $0; sub(/^"DisplayVersion"="/, "", v); sub(/"$/, "", v); print v }' \
    "$WINEPREFIX/system.reg" | sort -u | tr '\n' ' '
}
# points_at LNK: the shortcut starts the installed exe in its folder.
points_at() {
  local target workdir
  { read -r target; read -r workdir; } < <(/usr/bin/python3 "$here/release_check.py" lnk "$1")
  [[ $target == "$exe_dos" && ${workdir%\\} == "${exe_dos%\\*}" ]] ||
    e2e_fail "${1##*/Programs/} points at '$target' in '$workdir', not at $exe_dos"
}

msiexec /i "$msi" /qn || e2e_fail "the quiet install failed"
for f in Pointrix.exe README.txt LICENSE.txt; do
  [[ -f $dir/$f ]] || e2e_fail "$f is not in $dir"
done
cmp -s "$dir/Pointrix.exe" "$stage/Pointrix/Pointrix.exe" || e2e_fail "the installed exe is not the release's"
[[ -e $dir/PointrixSetting.ini ]] && e2e_fail "the install brought a settings file"
[[ -f $menu ]] || e2e_fail "no Start-menu shortcut"
[[ -f $startup ]] || e2e_fail "no Startup shortcut"
points_at "$menu"
points_at "$startup"
[[ $(installed_versions) == "$version " ]] || e2e_fail "installed: $(installed_versions)"

E2E_APP_DIR=$dir
e2e_launch
e2e_wait_process 30 || e2e_fail "the installed exe did not start"
e2e_wait_tray_icon 30 || e2e_fail "no icon in the notification area"
e2e_right_click_tray
e2e_wait 10 "the tray menu" e2e_menu_open || e2e_fail "a right click on the icon opened no menu"
e2e_click_last_item || e2e_fail "the open menu has no place"
e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
cmp -s "$dir/PointrixSetting.ini" <(printf '[Menu]\r\nInertia=0\r\nJump=0\r\nSaver=0\r\n') ||
  e2e_fail "終了 wrote no settings file into $dir, or this: $(od -c "$dir/PointrixSetting.ini" | head -5)"
cp "$dir/PointrixSetting.ini" "$E2E_WORK/settings.written"
# The desktop the program ran on ends too, so that msiexec's wait can end.
"$E2E_WINESERVER" -k
e2e_wait 10 "the prefix to stop" e2e_no_wine_left || e2e_fail "the prefix did not stop"

msiexec /i "$msi" STARTUP=0 /qn || e2e_fail "the install with STARTUP=0 failed"
[[ -e $startup ]] && e2e_fail "STARTUP=0 over the installed copy left the Startup shortcut"
[[ -f $menu && -f $dir/Pointrix.exe ]] || e2e_fail "STARTUP=0 removed more than the Startup shortcut"

msiexec /i "$E2E_WORK/Pointrix-$newer.msi" /qn || e2e_fail "the upgrade to $newer failed"
[[ $(installed_versions) == "$newer " ]] || e2e_fail "after the upgrade to $newer, installed: $(installed_versions)"
[[ -e $startup ]] && e2e_fail "the upgrade without STARTUP brought the Startup shortcut back"
[[ -f $menu && -f $dir/Pointrix.exe ]] || e2e_fail "the upgrade left no exe or Start-menu shortcut"

msiexec /i "$E2E_WORK/Pointrix-$older.msi" /qn && e2e_fail "the older $older installed over $newer"
[[ $(installed_versions) == "$newer " ]] || e2e_fail "after the refused $older, installed: $(installed_versions)"
[[ -f $dir/Pointrix.exe ]] || e2e_fail "the refused downgrade removed the exe"

msiexec /x "$E2E_WORK/Pointrix-$newer.msi" /qn || e2e_fail "the uninstall failed"
[[ -z $(installed_versions) ]] || e2e_fail "after the uninstall, installed: $(installed_versions)"
for f in "$dir/Pointrix.exe" "$dir/README.txt" "$dir/LICENSE.txt" "$menu" "$startup"; do
  [[ -e $f ]] && e2e_fail "the uninstall left ${f#"$user"/}"
done
cmp -s "$dir/PointrixSetting.ini" "$E2E_WORK/settings.written" ||
  e2e_fail "the uninstall did not keep the settings file"
e2e_pass
