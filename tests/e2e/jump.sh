#!/usr/bin/env bash
# Started beside a settings file with Jump=1, the real exe wraps the cursor
# placed on the left edge to one pixel inside the right edge. Ending its
# process saves nothing: the settings file stays byte for byte as it was.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init jump
ini=$E2E_APP_DIR/PointrixSetting.ini
printf '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=0\r\n' >"$ini"
cp "$ini" "$E2E_WORK/settings.before"

e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"

y=$((E2E_HEIGHT / 3))
e2e_wrap 0 "$y" $((E2E_WIDTH - 2)) "$y" 15 || e2e_fail "the cursor did not wrap"
e2e_message_box_shown && e2e_fail "a message box (#32770) opened"

# The process is ended from outside, as at a shutdown: no exit command runs.
e2e_program_running || e2e_fail "the program exited by itself"
e2e_end_program || e2e_fail "the program did not end"

cmp -s "$ini" "$E2E_WORK/settings.before" || e2e_fail "the settings file changed"
e2e_pass
