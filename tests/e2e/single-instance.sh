#!/usr/bin/env bash
# One Pointrix per session: a second start while one runs ends at once,
# without a window, an icon or a write to the settings file, and the one
# that runs goes on alone: a push with inertia on glides 11 px, not the
# 41 px of two inertia ticks feeding each other.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init single-instance
ini=$E2E_APP_DIR/PointrixSetting.ini
step() { e2e_log "-- $*"; }
tray_windows() { grep 'WIN_CreateWindowEx' "$E2E_LOG" | grep -ciF ' L"TaskTrayHandle" '; }

printf '[Menu]\r\nInertia=1\r\n' >"$ini"
cp "$ini" "$E2E_WORK/settings.before"

step "the first start: one process, its icon"
e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"
e2e_icon_registered || e2e_fail "the shell does not hold the program's icon"
first=$(e2e_program_pids)
[[ $(wc -w <<<"$first") -eq 1 ]] || e2e_fail "the first start made the processes: $first"
[[ $(tray_windows) -eq 1 ]] || e2e_fail "the first start made $(tray_windows) tray windows"

step "the second start ends at once and makes nothing"
e2e_launch
second=$E2E_LAUNCH_PID
second_ended() { ! kill -0 "$second" 2>/dev/null; }
e2e_wait "$E2E_START_SECS" "the second start to end" second_ended || e2e_fail "the second start is still running"
wait "$second"
rc=$?
[[ $rc -eq 0 ]] || e2e_fail "the second start ended with exit code $rc"
now=$(e2e_program_pids)
[[ $now == "$first" ]] || e2e_fail "the program's processes were $first and are now: $now"
[[ $(tray_windows) -eq 1 ]] || e2e_fail "$(tray_windows) tray windows were made, not only the first's"
e2e_message_box_shown && e2e_fail "a message box opened"
e2e_tray_icon_shown $((E2E_TRAY_X - 20)) && e2e_fail "a second icon is in the notification area"
e2e_icon_registered || e2e_fail "the first's icon is gone"
e2e_tray_icon_shown || e2e_fail "the first's icon is no longer drawn"
cmp -s "$ini" "$E2E_WORK/settings.before" || e2e_fail "the settings file changed: $(od -c "$ini" | head -5)"

step "one inertia: a push of 30 px glides 11 px further"
e2e_creep_to 400 300 2 || e2e_fail "could not bring the cursor to (400, 300)"
e2e_check_glide 30 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "the push did not glide 11 px"
[[ $(e2e_program_pids) == "$first" ]] || e2e_fail "the program's processes are now: $(e2e_program_pids)"
e2e_pass
