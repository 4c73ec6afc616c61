#!/usr/bin/env bash
# How long one of the program's ticks takes from its first cursor call to
# the end of its last, under Wine, with the machine idle and beside BUSY
# loops: the norm against which the end-to-end judge (tests/e2e/probe,
# SPAN_BOUND_MS) tells a tick that stalled between its reads and its move
# from one the scheduler merely delayed. The inertia and the screen-saver
# corner run; the record of the program's own calls gives every tick.
#
#   bench/tick-spans.sh [--seconds S] [--busy K]     default: 30 s, 2 loops
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
secs=30 busy=2
while (( $# )); do
  case $1 in
    --seconds) secs=${2:?}; shift 2 ;;
    --busy) busy=${2:?}; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--busy K]" >&2; exit 64 ;;
  esac
done
[[ $secs =~ ^[1-9][0-9]*$ && $busy =~ ^[0-9]+$ ]] || { echo "tick-spans: whole numbers only" >&2; exit 64; }
. "$here/../tests/e2e/lib.sh"
e2e_init tick-spans
printf '[Menu]\r\nInertia=1\r\nJump=0\r\nSaver=1\r\n' >"$E2E_APP_DIR/PointrixSetting.ini"
e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"

. "$here/busy-loops.sh"

# spans RECORD: "N P50 P99 P999 MAX" of the ticks' spans in ms.
spans() {
  awk '
    function close_tick() { if (open && first != "") print last - first; open = 0 }
    $2 == "timer" { close_tick(); open = 1; first = ""; next }
    $2 == "message" { close_tick(); next }
    open && ($2 == "read" || $2 == "set") { if (first == "") first = $1; last = $6 }
    END { close_tick() }' "$1" | sort -g | awk '
    { v[NR] = $1 }
    function q(p) { i = int(p * NR + 0.999999); if (i < 1) i = 1; if (i > NR) i = NR; return v[i] }
    END { if (NR) printf "%d %.2f %.2f %.2f %.2f\n", NR, q(0.5), q(0.99), q(0.999), v[NR]; else print "0 - - - -" }'
}

printf '%-12s %7s %7s %7s %8s %7s   (ms)\n' load ticks p50 p99 p99.9 max
for load in as-is busy; do
  [[ $load == busy ]] && busy_start "$busy"
  e2e_probe record $(( secs * 1000 )) >"$E2E_WORK/record-$load.txt" || { busy_stop; e2e_fail "no record ($load)"; }
  busy_stop
  read -r n p50 p99 p999 max <<<"$(spans "$E2E_WORK/record-$load.txt")"
  printf '%-12s %7s %7s %7s %8s %7s\n' "$load$([[ $load == busy ]] && echo " x$busy")" "$n" "$p50" "$p99" "$p999" "$max"
done
e2e_end_program || e2e_fail "the program did not end"
e2e_pass
