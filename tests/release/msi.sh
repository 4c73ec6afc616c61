#!/usr/bin/env bash
# The win64 MSI through its life under Wine: a quiet install puts the exe into
# %LOCALAPPDATA%\Programs\Pointrix with a Start-menu and a Startup shortcut to
# it and does not start it; the installed exe starts, shows its icon and 終了
# writes its settings file. Then it runs from there, as the Startup shortcut
# starts it at each log-on, while a newer build (a test-only version bump)
# upgrades it: the installer closes it first, it saves the choices made
# through its menu and ends, and it is started again after the upgrade and
# reads them. STARTUP=0 drops the Startup shortcut, and a newer build still
# without STARTUP keeps it dropped; an older one is refused; the uninstall,
# again with the program running, closes it, removes the exe and the
# shortcuts and keeps the settings file with the last choices.
#
# Only Windows has the Restart Manager: there msiexec finds the running exe
# among the files it replaces or removes, sends the program WM_QUERYENDSESSION
# and WM_ENDSESSION with ENDSESSION_CLOSEAPP, waits for its end, and after an
# update starts it again because it registered itself (RegisterApplicationRestart,
# a stub in Wine). Here the test sends those messages through the probe before
# msiexec runs and starts the program again itself, as the Restart Manager
# would: from another folder, by the exe's full path.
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
newest=$major.$minor.$((patch + 2))
older=$major.$((minor - 1)).0
(( minor > 0 )) || older=$((major - 1)).0.0
for v in "$newer" "$newest" "$older"; do
  "$E2E_ROOT/scripts/msi" win64 "$v" "$stage/Pointrix" "$E2E_WORK/Pointrix-$v.msi" ||
    e2e_fail "building the $v MSI failed"
done

user=$WINEPREFIX/drive_c/users/$(id -un)
dir=$user/AppData/Local/Programs/Pointrix
menu=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Pointrix.lnk
startup=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/StartUp/Pointrix.lnk
exe_dos="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Pointrix\\Pointrix.exe"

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

e2e_msiexec /i "$msi" /qn || e2e_fail "the quiet install failed"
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

ini=$dir/PointrixSetting.ini
# start_installed [FOLDER]: the installed exe started by its full path in
# FOLDER, by default its own, as both shortcuts start it; waits for its icon.
# Its icon's deletions are traced (e2e_icon_deletions).
start_installed() {
  local cwd=${1:-$dir}
  e2e_log "starting $exe_dos in ${cwd#"$WINEPREFIX"/}"
  (cd "$cwd" && WINEDEBUG=-all,trace+win,+systray exec "$E2E_WINE64" "$dir/Pointrix.exe") >>"$E2E_LOG" 2>&1 &
  E2E_LAUNCH_PID=$!
  e2e_wait_process 30 || e2e_fail "the installed exe did not start"
  e2e_wait_tray_icon 30 || e2e_fail "no icon in the notification area"
}
# The desktop the program ran on ends too, so that msiexec's wait can end.
stop_prefix() {
  "$E2E_WINESERVER" -k
  e2e_wait 10 "the prefix to stop" e2e_no_wine_left || e2e_fail "the prefix did not stop"
}
# restart_manager_close WHY FILE: what the Restart Manager does before msiexec
# replaces or removes the running exe; the program must save its choices as
# FILE (printf format) says, without a box, remove its icon and end.
restart_manager_close() {
  local deleted
  deleted=$(e2e_icon_deletions)
  e2e_end_session closeapp || e2e_fail "the program did not agree in time to be closed $1"
  e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "the program did not end when closed $1"
  cmp -s "$ini" <(printf "$2") ||
    e2e_fail "closed $1, the program did not save its choices: $(od -c "$ini" | head -5)"
  (( $(e2e_icon_deletions) > deleted )) || e2e_fail "closed $1, the program did not remove its icon"
  e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
  stop_prefix
}

start_installed
e2e_right_click_tray
e2e_wait 10 "the tray menu" e2e_menu_open || e2e_fail "a right click on the icon opened no menu"
e2e_click_last_item || e2e_fail "the open menu has no place"
e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
cmp -s "$ini" <(printf '[Menu]\r\nInertia=0\r\nJump=0\r\nSaver=0\r\n') ||
  e2e_fail "終了 wrote no settings file into $dir, or this: $(od -c "$ini" | head -5)"
stop_prefix

# Running as after a log-on, with choices made through its menu.
start_installed
e2e_choose 'カーソルジャンプ' || e2e_fail "could not choose カーソルジャンプ"
e2e_choose 'スクリーンセーバー起動' || e2e_fail "could not choose スクリーンセーバー起動"
restart_manager_close "for the upgrade to $newer" '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n'

e2e_msiexec /i "$E2E_WORK/Pointrix-$newer.msi" /qn || e2e_fail "the upgrade to $newer failed"
[[ $(installed_versions) == "$newer " ]] || e2e_fail "after the upgrade to $newer, installed: $(installed_versions)"
[[ -f $menu && -f $startup && -f $dir/Pointrix.exe ]] || e2e_fail "the upgrade to $newer left no exe or shortcut"

# Started again after the update, as the Restart Manager does it: it reads
# the choices it saved when closed.
# The wrap first: under Wine a mouse button can stay down in the server's
# key state for seconds after the tray menu (the program then stands aside,
# as it does for a held button); Windows keeps the physical state.
start_installed "$WINEPREFIX/drive_c/windows/system32"
e2e_wrap 0 300 $((E2E_WIDTH - 2)) 300 || e2e_fail "started again after the upgrade, the jump does not wrap"
e2e_open_menu || e2e_fail "a right click on the icon opened no menu"
checks=$(e2e_menu_checks)
[[ $checks == "0 1 1" ]] || e2e_fail "started again after the upgrade, the checks (Inertia Jump Saver) are $checks, not 0 1 1"
e2e_close_menu || e2e_fail "a click beside the menu did not close it"
e2e_choose 'スクリーンセーバー起動' || e2e_fail "could not choose スクリーンセーバー起動"
restart_manager_close "for an install with STARTUP=0" '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=0\r\n'

# With the Startup shortcut alone to change, the Restart Manager would leave
# the program running; under Wine msiexec runs in a prefix of its own.
e2e_msiexec /i "$E2E_WORK/Pointrix-$newer.msi" STARTUP=0 /qn || e2e_fail "the install with STARTUP=0 failed"
[[ -e $startup ]] && e2e_fail "STARTUP=0 over the installed copy left the Startup shortcut"
[[ -f $menu && -f $dir/Pointrix.exe ]] || e2e_fail "STARTUP=0 removed more than the Startup shortcut"

e2e_msiexec /i "$E2E_WORK/Pointrix-$newest.msi" /qn || e2e_fail "the upgrade to $newest failed"
[[ $(installed_versions) == "$newest " ]] || e2e_fail "after the upgrade to $newest, installed: $(installed_versions)"
[[ -e $startup ]] && e2e_fail "the upgrade without STARTUP brought the Startup shortcut back"
[[ -f $menu && -f $dir/Pointrix.exe ]] || e2e_fail "the upgrade left no exe or Start-menu shortcut"

e2e_msiexec /i "$E2E_WORK/Pointrix-$older.msi" /qn && e2e_fail "the older $older installed over $newest"
[[ $(installed_versions) == "$newest " ]] || e2e_fail "after the refused $older, installed: $(installed_versions)"
[[ -f $dir/Pointrix.exe ]] || e2e_fail "the refused downgrade removed the exe"

# Running from the Start menu's shortcut when it is uninstalled.
start_installed
e2e_choose '慣性付加' || e2e_fail "could not choose 慣性付加"
restart_manager_close "for the uninstall" '[Menu]\r\nInertia=1\r\nJump=0\r\nSaver=0\r\n'
cp "$ini" "$E2E_WORK/settings.written"

e2e_msiexec /x "$E2E_WORK/Pointrix-$newest.msi" /qn || e2e_fail "the uninstall failed"
[[ -z $(installed_versions) ]] || e2e_fail "after the uninstall, installed: $(installed_versions)"
for f in "$dir/Pointrix.exe" "$dir/README.txt" "$dir/LICENSE.txt" "$menu" "$startup"; do
  [[ -e $f ]] && e2e_fail "the uninstall left ${f#"$user"/}"
done
cmp -s "$ini" "$E2E_WORK/settings.written" ||
  e2e_fail "the uninstall did not keep the settings file"
e2e_pass
