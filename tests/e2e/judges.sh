#!/usr/bin/env bash
# The probe's judges shown failing a faulty program: a fault is planted in
# the real exe's cursor calls or button reads (probe plant, probe_hook.c)
# and each check it breaks must fail on every try. The same checks then pass
# once the fault is taken out, so that a judge that fails everything does
# not pass here either.
#   glide   every other glide steps a pixel too far each tick
#   stall   every move waits 30 ms after the tick's reads
#   bounce  a wrap's tick moves the cursor back to the edge it wrapped from
#   blind   the program reads every mouse button as up: it stands aside for
#           no held button
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

TRIES=3
e2e_init judges
ini=$E2E_APP_DIR/PointrixSetting.ini
y=$((E2E_HEIGHT / 2))

start_with() {
  printf '[Menu]\r\nInertia=%s\r\nJump=%s\r\nSaver=0\r\n' "$1" "$2" >"$ini"
  e2e_launch
  e2e_wait_process || e2e_fail "the program did not start"
  e2e_wait_tray_icon || e2e_fail "no icon in the notification area"
}

plant() { e2e_probe plant "$1" >/dev/null || e2e_fail "could not plant the fault $1"; }

# expect_fault NAME PATTERN PROBE-ARGS...: 0 when the probe's check exits 1
# (a fault) with a line matching PATTERN; 4 when it exits 4, a race the
# program's rules allow, which is logged as e2e_check logs one; else 1.
expect_fault() {
  local name=$1 pattern=$2 out rc; shift 2
  out=$(e2e_probe "$@")
  rc=$?
  e2e_log "$name: probe $* exit $rc:"$'\n'"$(grep -E '^(fault|race|echo):' <<<"$out" | head -n 6)"
  if (( rc == 4 )); then
    echo "$E2E_NAME: probe $*: $(grep -m1 '^race:' <<<"$out")" | tee -a "$E2E_WORK/races" >>"${E2E_RETRY_LOG:-/dev/null}"
    return 4
  fi
  (( rc == 1 )) && grep -qE "$pattern" <<<"$out"
}

# A try is a push each way: the fault spoils every other glide. 4 when a
# push raced: the try is then made again, at most twice in the run.
glide_try() {
  local a b
  expect_fault glide "^fault: the inertia's tick .* moved the cursor to" push 30 11
  a=$?
  expect_fault glide "^fault: the inertia's tick .* moved the cursor to" push -30 -11
  b=$?
  (( a == 4 || b == 4 )) && return 4
  (( (a == 0) + (b == 0) == 1 ))
}
raced=0
# again WHAT: a try that raced is made again, twice in the run at the most.
again() {
  (( raced < 2 )) || return 1
  raced=$((raced + 1))
  e2e_log "$1 raced: made again ($raced of 2)"
}
# fails_every_try NAME WHAT PATTERN PROBE-ARGS...: the probe's check fails
# with PATTERN on each of TRIES tries; WHAT names the fault. BEFORE, when
# set, is run before each try.
fails_every_try() {
  local name=$1 what=$2 i rc; shift 2
  for (( i = 1; i <= TRIES; i++ )); do
    [[ -z ${BEFORE-} ]] || $BEFORE || e2e_fail "$name try $i: could not set up ($BEFORE)"
    expect_fault "$name" "$@"
    rc=$?
    (( rc == 4 )) && again "$name try $i" && { i=$((i - 1)); continue; }
    (( rc == 0 )) || e2e_fail "$name try $i: $what was not judged a fault"
  done
}

e2e_log "-- inertia: a glide a pixel too far on every other push, a move stalled after the reads, a glide on while a button is held"
start_with 1 0
e2e_creep_to 500 "$y" 2 || e2e_fail "the cursor did not come to rest"
plant glide
for (( i = 1; i <= TRIES; i++ )); do
  glide_try
  rc=$?
  (( rc == 4 )) && again "try $i" && { i=$((i - 1)); continue; }
  (( rc == 0 )) || e2e_fail "try $i: the glide a pixel too far was not judged a fault in exactly one of the two pushes"
done
plant stall
fails_every_try stall "ticks that stalled 30 ms before their move" \
  "^fault: the inertia's [0-9]+ ticks moved the cursor .* at the median" push 30 11
plant blind
# Each glide from the same place, clear of the edge it glides to.
from_300() { e2e_creep_to 300 "$y" 2; }
BEFORE=from_300 fails_every_try blind "a glide that went on while the left button was held" \
  "^fault: the program set the cursor while left held" aside-glide left 60
plant none
from_300 && e2e_check aside-glide left 60 >/dev/null ||
  e2e_fail "without the fault the glide did not stop while the left button was held"
e2e_check_glide 30 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "without the fault the push did not glide 11 px"
e2e_check_glide -30 "$E2E_WORK/push.txt" >/dev/null || e2e_fail "without the fault the push did not glide back 11 px"
e2e_end_program || e2e_fail "the program did not end"

e2e_log "-- jump: the wrap's tick moves the cursor back to the edge; a wrap while a button is held"
start_with 0 1
# The last try left the cursor bouncing at the edge: each starts at rest.
rest_then_bounce() { plant none && e2e_rest_at $((E2E_WIDTH / 2)) "$y" && plant bounce; }
BEFORE=rest_then_bounce fails_every_try bounce "a wrap moved back to the edge in its own tick" \
  "^fault: " wrap 0 "$y" $((E2E_WIDTH - 2)) "$y" 1000 $((E2E_WIDTH / 2)) "$y"
plant blind
fails_every_try blind "a wrap while the left button was held" \
  "^fault: the program moved the cursor while left held" aside left 0 "$y" 600 1500 0
plant none
e2e_check aside left 0 "$y" 600 1500 0 >/dev/null ||
  e2e_fail "without the fault the cursor on the edge was wrapped while the left button was held"
e2e_wrap 0 "$y" $((E2E_WIDTH - 2)) "$y" || e2e_fail "without the fault the cursor did not wrap"
e2e_end_program || e2e_fail "the program did not end"
e2e_pass
