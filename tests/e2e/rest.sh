#!/usr/bin/env bash
# Nothing runs while nothing moves. Started with cursor jump on, the real exe
# takes no WM_TIMER of a fast timer while the cursor rests; a move of the
# mouse (raw input) wakes the jump, which wraps the cursor at its timer's
# first tick after the move; a cursor put on the edge by another process's
# SetCursorPos, which makes no raw input, is wrapped within 1.5 s by the look
# once a second. The same with the screen-saver corner on (its tick is the
# look), and the rest with inertia and the saver. Judged by the program's
# own record (probe/rest.c).
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init rest
printf '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=0\r\n' >"$E2E_APP_DIR/PointrixSetting.ini"
e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"

mx=$((E2E_WIDTH / 2)) my=$((E2E_HEIGHT / 2)) y=$((E2E_HEIGHT / 3))

# rest_quietly WHAT: the cursor resting, no fast timer for 5 s.
rest_quietly() {
  local out rc
  out=$(e2e_probe quiet 5000)
  rc=$?
  e2e_log "$1, 5 s at rest (rc $rc):"$'\n'"$out"
  (( rc == 0 ))
}

# wake_by_mouse: a move of the X pointer onto the left edge, once the
# program rests, wrapped by the jump timer's first tick after it.
wake_by_mouse() {
  local out=$E2E_WORK/wake.txt pid rc
  e2e_probe wake $((E2E_WIDTH - 2)) "$y" 20000 >"$out" &
  pid=$!
  e2e_wait 20 "the program at rest" grep -qx ready "$out" || { kill "$pid" 2>/dev/null; return 1; }
  e2e_probe move 0 "$y" || { e2e_log "the X mover did not move the pointer"; kill "$pid" 2>/dev/null; return 1; }
  wait "$pid"
  rc=$?
  e2e_log "a move of the mouse at rest (rc $rc):"$'\n'"$(cat "$out")"
  (( rc == 0 ))
}

# wake_by_warp: another process's SetCursorPos onto the left edge.
wake_by_warp() {
  local out rc
  out=$(e2e_probe warp 0 "$y" $((E2E_WIDTH - 2)) "$y" 1500)
  rc=$?
  e2e_log "another process's SetCursorPos at rest (rc $rc):"$'\n'"$out"
  (( rc == 0 ))
}

e2e_rest_at "$mx" "$my" || e2e_fail "the cursor did not rest in the middle"
rest_quietly "jump" || e2e_fail "a fast timer ticked while the cursor rested (jump)"
wake_by_mouse || e2e_fail "a move of the mouse did not wake the jump within a tick"
e2e_rest_at "$mx" "$my" || e2e_fail "the cursor did not rest in the middle"
wake_by_warp || e2e_fail "another process's SetCursorPos was not wrapped within 1.5 s"

e2e_choose "スクリーンセーバー起動" || e2e_fail "could not switch the saver corner on"
e2e_rest_at "$mx" "$my" || e2e_fail "the cursor did not rest in the middle"
rest_quietly "jump and saver" || e2e_fail "a fast timer ticked while the cursor rested (jump and saver)"
wake_by_warp || e2e_fail "with the saver on, another process's SetCursorPos was not wrapped within 1.5 s"
wake_by_mouse || e2e_fail "with the saver on, a move of the mouse did not wake the jump within a tick"

e2e_choose "慣性付加" || e2e_fail "could not switch inertia on"
e2e_cursor_settle 700 >/dev/null || e2e_fail "the cursor did not come to rest with inertia on"
rest_quietly "inertia and saver" || e2e_fail "a fast timer ticked while the cursor rested (inertia and saver)"

e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
e2e_program_running || e2e_fail "the program exited by itself"
e2e_pass
