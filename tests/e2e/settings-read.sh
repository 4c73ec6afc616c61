#!/usr/bin/env bash
# Starts from hand-made settings files: each value reads as its number when
# the whole text converts, else as off; the menu's checks show the result.
# Each start is ended from outside, which must leave the file as it was.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init settings-read
ini=$E2E_APP_DIR/PointrixSetting.ini

# file (printf format) | checks "Inertia Jump Saver" | what must run: the
# inertia effect (a glide), the jump (a wrap), the screen-saver corner (its
# requests), both inertia and jump (a glide and a wrap), or none (neither a
# glide nor a wrap)
cases=(
  '[Menu]\r\nInertia= 1\r\n|1 0 0|inertia'
  '[Menu]\r\nJump=0x1F\r\n|0 1 0|jump'
  '[Menu]\r\nSaver=$10\r\nJump=-1x\r\n|0 0 1|saver'
  '[Menu]\r\nInertia=true\r\nJump=1x\r\nSaver=\r\n|0 0 0|none'
  '[Other]\r\nInertia=1\r\nJump=1\r\nSaver=1\r\n|0 0 0|none'
  '\xEF\xBB\xBF[Menu]\r\nSaver=1\r\n|0 0 1|saver'
  '[menu]\r\nsaver=2147483648\r\nJUMP=-2\r\n|0 1 0|jump'
  # Both on: only the jump is checked (the radio pair), both effects run.
  '[Menu]\r\nInertia=1\r\nJump=1\r\n|0 1 0|both'
)

on_right_half() { local x y; read -r x y <<<"$(e2e_mouse_pos)"; (( x >= E2E_WIDTH / 2 )); }

# end_from_outside WHAT: the program must still be running; it is ended from
# outside, as at a shutdown, where no exit command runs.
end_from_outside() {
  local pids
  pids=$(e2e_program_pids)
  [[ -n $pids ]] || e2e_fail "the program ended by itself ($1)"
  kill -KILL $pids
  wait "$E2E_LAUNCH_PID" 2>/dev/null
  gone() { local p; for p in $pids; do kill -0 "$p" 2>/dev/null && return 1; done; return 0; }
  e2e_wait 10 "the program's end" gone || e2e_fail "the program did not end ($1)"
}

run=0
two_requests() { [[ $(e2e_saver_requests | wc -l) -ge 2 ]]; }
for c in "${cases[@]}"; do
  IFS='|' read -r content checks runs <<<"$c"
  e2e_log "-- $content"
  printf "$content" >"$ini"
  cp "$ini" "$E2E_WORK/settings.before"

  # The saver's requests are seen in Wine's message trace.
  E2E_LOG=$E2E_WORK/run-$((++run)).log
  E2E_WINEDEBUG=+timestamp,+message e2e_launch
  e2e_wait_process || e2e_fail "the program did not start from $content"
  e2e_wait_tray_icon || e2e_fail "no icon after a start from $content"
  # The menu's modal loop: the effects' ticks go on while it is open.
  e2e_open_menu "$([[ $runs == inertia || $runs == both ]] && echo gentle)" ||
    e2e_fail "a right click on the icon opened no menu"
  got=$(e2e_menu_checks)
  [[ $got == "$checks" ]] || e2e_fail "from $content the checks (Inertia Jump Saver) are $got, expected $checks"
  # The checks could hide a timer that runs against them: each effect is
  # tried too, the menu left open.
  case $runs in
    inertia)
      e2e_creep_to 400 300 2 || e2e_fail "could not bring the cursor to (400, 300)"
      e2e_check_glide 30 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "from $content the push did not glide 11 px" ;;
    saver)
      e2e_rest_at 5 $((E2E_HEIGHT - 5)) || e2e_fail "from $content the cursor put in the corner did not stay there"
      e2e_wait 5 "two screen-saver requests" two_requests ||
        e2e_fail "from $content the cursor resting in the corner made no screen-saver requests" ;;
    none)
      e2e_rest_at 0 300 || e2e_fail "from $content the cursor on the left edge did not stay there"
      e2e_check_push 30 0 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "from $content a push did not stay where it was pushed" ;;
    jump)
      e2e_wrap 0 300 $((E2E_WIDTH - 2)) 300 || e2e_fail "from $content the cursor did not wrap" ;;
    both)
      e2e_creep_to 400 300 2 || e2e_fail "could not bring the cursor to (400, 300)"
      e2e_check_glide 30 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "from $content the push did not glide 11 px"
      # The two effects then feed each other at the edge: look for the wrap only.
      e2e_mouse_move 0 300
      e2e_wait 3 "the cursor thrown to the right half" on_right_half || e2e_fail "from $content the cursor did not wrap" ;;
  esac
  end_from_outside "started from $content"
  cmp -s "$ini" "$E2E_WORK/settings.before" || e2e_fail "ending the program from outside changed the file"
done

e2e_log "-- no file, ended from outside"
rm -f "$ini"
e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon"
end_from_outside "started with no file"
[[ -e $ini ]] && e2e_fail "ending the program from outside created the settings file"
e2e_pass
