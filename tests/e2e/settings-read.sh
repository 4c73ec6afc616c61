#!/usr/bin/env bash
# Starts from hand-made settings files: each value reads as its number when
# the whole text converts, else as off; the menu's checks show the result.
# Each start is ended from outside, which must leave the file as it was.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init settings-read
ini=$E2E_APP_DIR/PointrixSetting.ini

# file (printf format) | checks "Inertia Jump Saver" | the jump wraps
cases=(
  '[Menu]\r\nInertia= 1\r\n|1 0 0|no'
  '[Menu]\r\nJump=0x1F\r\n|0 1 0|yes'
  '[Menu]\r\nSaver=$10\r\nJump=-1x\r\n|0 0 1|no'
  '[Menu]\r\nInertia=true\r\nJump=1x\r\nSaver=\r\n|0 0 0|no'
  '[Other]\r\nInertia=1\r\nJump=1\r\nSaver=1\r\n|0 0 0|no'
  '\xEF\xBB\xBF[Menu]\r\nSaver=1\r\n|0 0 1|no'
  '[menu]\r\nsaver=2147483648\r\nJUMP=-2\r\n|0 1 0|yes'
  # Both on: only the jump is checked (the radio pair), both effects run.
  '[Menu]\r\nInertia=1\r\nJump=1\r\n|0 1 0|no'
)

for c in "${cases[@]}"; do
  IFS='|' read -r content checks wraps <<<"$c"
  e2e_log "-- $content"
  printf "$content" >"$ini"
  cp "$ini" "$E2E_WORK/settings.before"

  e2e_launch
  e2e_wait_process 15 || e2e_fail "the program did not start from $content"
  e2e_wait_tray_icon 15 || e2e_fail "no icon after a start from $content"
  # The menu's modal loop: the effects' ticks go on while it is open.
  e2e_open_menu || e2e_fail "a right click on the icon opened no menu"
  got=$(e2e_menu_checks)
  [[ $got == "$checks" ]] || e2e_fail "from $content the checks (Inertia Jump Saver) are $got, expected $checks"
  if [[ $wraps == yes ]]; then
    e2e_mouse_move 0 300
    e2e_wait_cursor $((E2E_WIDTH - 2)) 300 1 || e2e_fail "from $content the cursor did not wrap"
  fi

  # Ended from outside, as at a shutdown: no exit command runs.
  pids=$(e2e_program_pids)
  [[ -n $pids ]] || e2e_fail "the program exited by itself"
  kill -KILL $pids
  wait "$E2E_LAUNCH_PID" 2>/dev/null
  gone() { local p; for p in $pids; do kill -0 "$p" 2>/dev/null && return 1; done; return 0; }
  e2e_wait 10 "the program's end" gone || e2e_fail "the program did not end"
  cmp -s "$ini" "$E2E_WORK/settings.before" || e2e_fail "ending the program from outside changed the file"
done

e2e_log "-- no file, ended from outside"
rm -f "$ini"
e2e_launch
e2e_wait_process 15 || e2e_fail "the program did not start"
e2e_wait_tray_icon 15 || e2e_fail "no icon"
pids=$(e2e_program_pids)
kill -KILL $pids
wait "$E2E_LAUNCH_PID" 2>/dev/null
e2e_wait 10 "the program's end" gone || e2e_fail "the program did not end"
[[ -e $ini ]] && e2e_fail "ending the program from outside created the settings file"
e2e_pass
