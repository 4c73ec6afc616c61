#!/usr/bin/env bash
# Wake-ups at rest, for each choice of effects, under Wine on a private
# virtual display: the context switches per second of the program's
# threads (from /proc/PID/task/*/status, voluntary and involuntary) while
# the cursor rests, beside the floor with the same settings
# (bench/wine/tray_floor.cpp --settings: the same timers at the same periods
# making the ticks' calls, free-running, as the program ran them before its
# fast timers learned to rest), and the WM_TIMERs and WM_INPUTs the
# program's thread took in the same time, from the probe's record
# (tests/e2e/probe/rest.c, "quiet"). Floor and program alternate per choice.
# Then how soon the first tick comes after the first movement (probe wake).
#
#   bench/wine-rest.sh [ROUNDS] [SECONDS]     (default 3 rounds of 10 s)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-3} secs=${2:-10}
. "$here/../tests/e2e/lib.sh"
. "$here/wine-meter.sh"
wm_bench_init wine-rest
ini=$E2E_APP_DIR/PointrixSetting.ini
out=$E2E_WORK/figures.txt

choices=(off saver inertia jump inertia+saver jump+saver)
settings_of() {
  local c=$1 i=0 j=0 s=0
  [[ $c == *inertia* ]] && i=1
  [[ $c == *jump* ]] && j=1
  [[ $c == *saver* ]] && s=1
  printf '[Menu]\r\nInertia=%d\r\nJump=%d\r\nSaver=%d\r\n' "$i" "$j" "$s"
}

# switches PID: the context switches of every thread of PID so far.
switches() {
  awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' /proc/"$1"/task/*/status 2>/dev/null
}

# run EXE CLASS CHOICE: starts EXE with the cursor resting in the middle,
# waits for its icon and 2 s more, counts its context switches for SECONDS;
# for the program also what its thread took (probe quiet). Appends
# "EXE CHOICE SWITCHES/S TIMERS/S INPUTS/S" to the figures.
run() {
  local exe=$1 cls=$2 choice=$3 pid a b timers=- inputs=- q
  local args=()
  [[ $exe == tray_floor.exe ]] && args=(--settings)
  e2e_mouse_move 512 384
  (cd "$E2E_APP_DIR" && WINEDEBUG=-all exec "$E2E_WINE64" "$exe" "${args[@]}") >>"$E2E_LOG" 2>&1 &
  e2e_wait 30 "the icon of $exe" wm_meter icon "$cls" || return 1
  sleep 2
  pid=$(wm_linux_pid "$exe") || return 1
  a=$(switches "$pid")
  sleep "$secs"
  b=$(switches "$pid")
  if [[ $exe == Pointrix.exe ]]; then
    q=$(e2e_probe quiet $((secs * 1000))) || e2e_log "$choice: a fast timer ticked at rest:"$'\n'"$q"
    timers=$(awk -v s="$secs" '$1 == "timer" { n += $3 } END { printf "%.1f", n / s }' <<<"$q")
    inputs=$(awk -v s="$secs" '$1 == "input" { printf "%.1f", $2 / s }' <<<"$q")
  fi
  echo "$exe $choice $(awk -v a="$a" -v b="$b" -v s="$secs" 'BEGIN { printf "%.1f", (b - a) / s }') $timers $inputs" |
    tee -a "$out" >&2
  kill "$pid"
  e2e_wait 10 "$exe to end" wm_gone "$exe"
}

wm_start_keeper
: >"$out"
for (( r = 0; r < rounds; r++ )); do
  for c in "${choices[@]}"; do
    settings_of "$c" >"$ini"
    run tray_floor.exe TrayFloor "$c" || e2e_fail "floor, $c, round $r"
    run Pointrix.exe TaskTrayHandle "$c" || e2e_fail "Pointrix, $c, round $r"
  done
done

# spread: "MEDIAN MIN MAX" of the numbers on stdin; median: the first alone.
spread() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)], a[1], a[NR]}'; }
median() { spread | cut -d' ' -f1; }
fig() { awk -v e="$1" -v c="$2" -v k="$3" '$1 == e && $2 == c { print $k }' "$out"; }
printf '\n%-14s | %22s | %19s\n' choice 'context switches / s' 'Pointrix: taken / s'
printf '%-14s | %10s %11s | %9s %9s\n' '' floor Pointrix WM_TIMER WM_INPUT
for c in "${choices[@]}"; do
  printf '%-14s | %10s %11s | %9s %9s\n' "$c" "$(fig tray_floor.exe "$c" 3 | median)" "$(fig Pointrix.exe "$c" 3 | median)" \
    "$(fig Pointrix.exe "$c" 4 | median)" "$(fig Pointrix.exe "$c" 5 | median)"
done
printf '(medians of %d rounds of %d s; goal: with inertia or jump on, no more than the saver alone, or at\n' "$rounds" "$secs"
printf ' most one look a second with the saver off)\n'

# The first tick after the first movement: with cursor jump on and at rest,
# the X pointer moved onto the left edge; from the program's WM_INPUT to the
# jump timer's first tick and to its move of the cursor (probe wake), 10
# times. A free-running timer's next tick comes 0 to 30 ms after a move.
settings_of jump >"$ini"
(cd "$E2E_APP_DIR" && WINEDEBUG=-all exec "$E2E_WINE64" Pointrix.exe) >>"$E2E_LOG" 2>&1 &
e2e_wait 30 "the icon of Pointrix.exe" wm_meter icon TaskTrayHandle || e2e_fail "Pointrix did not start"
y=$((E2E_HEIGHT / 3))
: >"$E2E_WORK/wakes.txt"
for (( i = 0; i < 10; i++ )); do
  e2e_rest_at 512 384 || e2e_fail "the cursor did not rest"
  e2e_probe wake $((E2E_WIDTH - 2)) "$y" 20000 >"$E2E_WORK/wake.txt" &
  pid=$!
  e2e_wait 20 "the program at rest" grep -qx ready "$E2E_WORK/wake.txt" || e2e_fail "the program did not rest"
  e2e_probe move 0 "$y" || e2e_fail "the X mover did not move the pointer"
  wait "$pid" || e2e_fail "the wake failed: $(cat "$E2E_WORK/wake.txt")"
  grep '^wake ' "$E2E_WORK/wake.txt" | tee -a "$E2E_WORK/wakes.txt" >&2
done
printf '\nfrom the WM_INPUT, ms (median, min, max of 10): first tick %s, its move of the cursor %s\n' \
  "$(awk '{ print $2 }' "$E2E_WORK/wakes.txt" | spread)" "$(awk '{ print $3 }' "$E2E_WORK/wakes.txt" | spread)"
e2e_pass
