#!/usr/bin/env bash
# A right click on the icon opens the menu; choosing 終了 (its last item)
# writes the three choices to the settings file and ends the process.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init exit
ini=$E2E_APP_DIR/PointrixSetting.ini
# Only the corner is set: the exit writes it back in place and adds the others.
printf '[Menu]\r\nSaver=1\r\n' >"$ini"

e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"

e2e_right_click_tray
e2e_wait 10 "the tray menu" e2e_menu_open || e2e_fail "a right click on the icon opened no menu"
rect=$(e2e_menu_rect) || e2e_fail "the open menu has no place"
read -r mx my mw mh <<<"$rect"
[[ -n $mh ]] || e2e_fail "the open menu's place is \"$rect\""
e2e_log "menu at ${mx},${my} ${mw}x${mh}"
e2e_screenshot menu "${mw}x${mh}+${mx}+${my}" >/dev/null
# The last item sits at the menu's bottom, above its frame.
e2e_click 1 $((mx + mw / 2)) $((my + mh - 10))

not_running() { ! e2e_program_running; }
e2e_wait 10 "the program's end" not_running || e2e_fail "choosing 終了 did not end the program"

printf '[Menu]\r\nSaver=1\r\nInertia=0\r\nJump=0\r\n' >"$E2E_WORK/settings.expected"
cmp -s "$ini" "$E2E_WORK/settings.expected" || e2e_fail "the settings file holds: $(od -c "$ini" | head -5)"
e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
e2e_pass
