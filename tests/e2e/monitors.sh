#!/usr/bin/env bash
# The effects on a desktop of two monitors, the real exe under Wine, in three
# layouts of the primary 1024x768 and an 800x600 monitor: "side", that one to
# the primary's right, tops level; "left", to its left, bottoms level, where
# Windows' x is negative; "above", over the primary from x 100 to 899, where
# Windows' y is negative and columns run across both.
#  - cursor jump: a cursor on a row's leftmost or rightmost pixel on any
#    monitor goes to the row's other end, one pixel inside; likewise for a
#    column's top and bottom. A monitor's edge with another monitor beyond it
#    is no edge: the cursor crosses it in 1 px steps and stays;
#  - inertia: a glide goes on across the edge between two monitors and stops
#    on an outer edge (one with no monitor beyond it);
#  - screen-saver corner: only the primary's bottom-left 10x9 pixels count.
# Wine's view of the monitors is checked first (tests/e2e/lib.sh,
# e2e_init_monitors). Each effect gets a start of its own from a settings
# file; every check runs and the test fails at the end with the list of the
# checks that failed, each logged with the probe's record.
#
#   monitors.sh          every layout, one after the other
#   monitors.sh LAYOUT   one of them
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if (( $# == 0 )); then
  failed=()
  for layout in side left above; do
    bash "${BASH_SOURCE[0]}" "$layout" || failed+=("$layout")
  done
  (( ${#failed[@]} == 0 )) || { echo "monitors: the layouts that failed: ${failed[*]}" >&2; exit 1; }
  exit 0
fi

# Per layout: the heads (X root coordinates, the primary first) and the
# cases, in Windows' coordinates.
#  wraps:  FX FY TX TY   the cursor put on (FX, FY) comes to (TX, TY)
#  crossings: X0 Y0 X1 Y1  no edge between: the cursor rests on every
#                        pixel from (X0, Y0) to (X1, Y1) on a row or a
#                        column, one pixel a move
#  glides: X Y DX DY GLIDE  from a rest on (X, Y) a push of DX px to the
#                        right or DY px down comes to rest GLIDE px further
#  corner: X Y yes|no    a rest on (X, Y) asks for the screen saver or not
case $1 in
  side)
    heads='1024x768+0+0;800x600+1024+0'
    wraps='1823 300 1 300
0 300 1822 300
0 700 1022 700
1023 700 1 700
1400 599 1400 1
1400 0 1400 598
500 767 500 1
500 0 500 766'
    crossings='1021 300 1026 300
1026 300 1021 300'
    # A 30 px push glides 2, 4, 6, 7, 8, 9, 10, 11 px further. From 985 to
    # the right and from 1057 to the left the glide lands on 1023, the
    # primary's last column: on row 700, with no monitor beyond, it stops
    # there; on row 300 it goes on.
    glides='985 700 30 0 8
985 300 30 0 11
1000 300 30 0 11
1057 300 -30 0 -11'
    corner='1028 595 no
10 767 no
0 758 no
9 759 yes'
    ;;
  left)
    heads='1024x768+800+0;800x600+0+168'
    wraps='-800 300 1022 300
1023 300 -799 300
-800 700 1022 700
1023 700 -799 700
1023 100 1 100
0 100 1022 100
-400 168 -400 766
-400 767 -400 169
500 0 500 766'
    crossings='2 300 -3 300
-3 300 2 300'
    # From -766 the glide stops on -800, the left monitor's first column;
    # from 34 and from -34 it lands on 0, the primary's first, and goes on.
    glides='-766 300 -30 0 -4
34 300 -30 0 -11
-34 300 30 0 11
600 300 -30 0 -11'
    corner='-1 767 no
-5 765 no
-795 763 no
0 767 yes'
    ;;
  above)
    heads='1024x768+0+600;800x600+100+0'
    wraps='500 767 500 -599
500 -600 500 766
50 0 50 766
50 767 50 1
950 0 950 766
100 -300 898 -300
899 -300 101 -300
0 300 1022 300'
    crossings='500 2 500 -3
500 -3 500 2'
    # The glide from 34 up and from -34 down lands on 0, the primary's top
    # row, and goes on in column 500; in column 50, with no monitor above,
    # it stops there.
    glides='500 34 0 -30 -11
500 -34 0 30 11
50 34 0 -30 -4'
    corner='105 -5 no
9 767 yes'
    ;;
  *) echo "usage: $0 [side|left|above]" >&2; exit 64 ;;
esac

e2e_init_monitors "monitors-$1" "$heads"
ini=$E2E_APP_DIR/PointrixSetting.ini
e2e_check_monitors || e2e_fail "Wine does not show the two monitors: nothing to check"

problems=()
flunk() { e2e_log "FAILED: $*"; problems+=("$*"); }

# start NAME SETTINGS: the program afresh from a settings file (printf
# format), its message trace in a log of its own.
run=0
start() {
  if e2e_program_running; then e2e_end_program || e2e_fail "the program did not end"; fi
  printf "$2" >"$ini"
  E2E_LOG=$E2E_WORK/$((++run))-$1.log
  E2E_WINEDEBUG=+timestamp,+message e2e_launch
  e2e_wait_process || e2e_fail "the program did not start ($1)"
  e2e_wait_window TaskTrayHandle 30 || e2e_fail "no tray window ($1)"
  e2e_wait 20 "the icon" e2e_icon_registered || e2e_fail "the shell holds no icon of the program ($1)"
}

e2e_log "-- cursor jump"
start jump '[Menu]\r\nJump=1\r\n'
while read -r fx fy tx ty; do
  e2e_check wrap "$fx" "$fy" "$tx" "$ty" 1000 $((E2E_WIDTH / 2)) $((E2E_HEIGHT / 2)) >/dev/null ||
    flunk "jump: ($fx, $fy) did not wrap to ($tx, $ty)"
done <<<"$wraps"
while read -r x0 y0 x1 y1; do
  dx=$(( x1 > x0 ? 1 : x1 < x0 ? -1 : 0 )) dy=$(( y1 > y0 ? 1 : y1 < y0 ? -1 : 0 ))
  for ((x = x0, y = y0; ; x += dx, y += dy)); do
    e2e_check rest "$x" "$y" >/dev/null ||
      { flunk "jump: from ($x0, $y0) to ($x1, $y1) the cursor did not stay on ($x, $y)"; break; }
    (( x == x1 && y == y1 )) && break
  done
done <<<"$crossings"

e2e_log "-- inertia"
start inertia '[Menu]\r\nInertia=1\r\n'
# place X Y: the cursor at rest on (X, Y), brought near in small steps and
# the last ones of 1 px, so that it has no glide to start with.
place() { e2e_creep_to "$1" "$2" 3 && E2E_CREEP_STEP=1 e2e_creep_to "$1" "$2" 0; }
while read -r x y dx dy glide; do
  place "$x" "$y" || { flunk "inertia: could not bring the cursor to rest on ($x, $y)"; continue; }
  track=$E2E_WORK/push-$x-$y.txt
  push=push d=$dx
  (( dx == 0 )) && push=vpush d=$dy
  if ! got=$(E2E_BEFORE_RETRY="place $x $y" E2E_PUSH=$push e2e_check_push "$d" "$glide" "$track"); then
    flunk "inertia: a push of ($dx, $dy) px from ($x, $y) did not glide $glide px; the cursor's places (ms x y): $(tr '\n' ' ' <"$track")"
  elif [[ $got != "$x $y "* ]]; then
    flunk "inertia: the push from ($x, $y) began at (${got% * *})"
  fi
done <<<"$glides"

e2e_log "-- screen-saver corner"
start saver '[Menu]\r\nSaver=1\r\n'
no_new_requests() { (( $(e2e_saver_requests | wc -l) == before )); }
two_new_requests() { (( $(e2e_saver_requests | wc -l) >= before + 2 )); }
# Places outside the corner first: a request after a rest inside it would
# be one the program may still send on the way out.
while read -r x y asks; do
  e2e_rest_at "$x" "$y" || { flunk "saver: the cursor did not rest on ($x, $y)"; continue; }
  before=$(e2e_saver_requests | wc -l)
  if [[ $asks == yes ]]; then
    e2e_wait 5 "two requests on ($x, $y)" two_new_requests ||
      flunk "saver: a rest on ($x, $y) in the primary's corner asked for the screen saver $(( $(e2e_saver_requests | wc -l) - before )) times in 5 s"
  else
    # Two ticks of the effect's second-long timer see the cursor there.
    e2e_hold 3 "no request on ($x, $y)" no_new_requests ||
      flunk "saver: a rest on ($x, $y) asked for the screen saver, at Wine's uptime $(e2e_saver_requests | tail -n +$((before + 1)) | tr '\n' ' ')"
  fi
done < <(sort -s -k3,3 <<<"$corner")

if (( ${#problems[@]} )); then
  e2e_fail "$1: ${#problems[@]} checks failed:"$'\n'"$(printf '  %s\n' "${problems[@]}")"
fi
e2e_pass
