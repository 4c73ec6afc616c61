#!/usr/bin/env bash
# The real exe used as a person uses it, for an hour (or --minutes N), under
# Wine on a private virtual display; nothing may grow. Each round of use:
# the icon hovered, clicked and double-clicked, the menu opened and closed,
# the help box opened and closed, the icon deleted from outside and
# "TaskbarCreated" broadcast, and each effect switched on from the menu, used
# with the hand (strokes, edges, the corner) and switched off again.
#
# The baseline is read after two warm-up rounds (a message box loads more of
# Wine the first time; the hover poller's thread is made once). After every
# round the program's working set, commit, threads and windows are read
# (tests/e2e/probe/meter.c); at the end they must match the baseline (commit
# within 64 KB, working set within 128 KB), one icon shown, no box open.
# The probe's record (probe/motion.c) is mapped into the program by the
# first wrap of the warm-up, whole: the baseline holds it.
# Handles, GDI and USER objects are compared only where the system reports
# them: Wine 8 answers 0 for all three, so under Wine this soak cannot see
# their leaks and says so (the simulator's soak, tests/soak, counts them).
# Then an exit into a settings
# path that cannot be written must show the error and keep the program, and
# the real exit must save the choices. The figures over time are printed and
# drawn with gnuplot.
#
#   bench/wine-soak.sh [--minutes N] [--plot FILE.png]
#     default: 60 minutes; the plot goes to build/soak-wine/soak.png
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
minutes=60
plot=$here/../build/soak-wine/soak.png
while (( $# )); do
  case $1 in
    --minutes) minutes=${2:?}; shift 2 ;;
    --plot) plot=${2:?}; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--plot FILE.png]" >&2; exit 64 ;;
  esac
done
[[ $minutes =~ ^[0-9]+$ ]] || { echo "wine-soak: --minutes takes whole minutes" >&2; exit 64; }
mkdir -p "$(dirname "$plot")"
plot=$(cd "$(dirname "$plot")" && pwd)/$(basename "$plot")

. "$here/../tests/e2e/lib.sh"
. "$here/wine-meter.sh"
e2e_init soak
ini=$E2E_APP_DIR/PointrixSetting.ini
data=$E2E_WORK/soak.dat
W=$E2E_WIDTH H=$E2E_HEIGHT
step() { e2e_log "-- $*"; }

# soak_choose TEXT CHECKS: opens the menu (a right click that opened none is
# tried again, each try logged), checks that it shows CHECKS ("Inertia Jump
# Saver", 1 or 0 each) and chooses TEXT. With the inertia effect on, the
# cursor creeps to the icon and the item ("gentle").
soak_choose() {
  local try checks gentle=
  [[ $2 == 1* ]] && gentle=gentle
  for try in 1 2 3; do
    e2e_open_menu $gentle && break
    e2e_log "no menu after a right click on the icon (try $try)"
    e2e_menu_closed || e2e_close_menu
  done
  e2e_menu_has_items || return 1
  checks=$(e2e_menu_checks)
  [[ $checks == "$2" ]] || { e2e_log "before $1 the menu's checks are $checks, expected $2"; return 1; }
  e2e_menu_click "$1" $gentle || return 1
  e2e_wait 5 "the menu to close" e2e_menu_closed
}

# A hand's stroke: N small moves of (DX, DY) 30 ms apart.
stroke() {
  local out
  out=$(e2e_probe stroke "$1" "$2" "$3") || { e2e_log "the stroke ($*) was not made: ${out:-the probe printed nothing}"; return 1; }
}

icon_back() { e2e_icon_registered && e2e_tray_icon_shown; }

# One round of use; it starts and ends with every effect off, no menu or box
# open and the cursor in the middle of the screen.
use_round() {
  # The icon: a rest on it (the tooltip, the hover poller), a click, a double click.
  e2e_mouse_move 900 600
  stroke 10 11 15 || return 1
  e2e_mouse_move "$E2E_TRAY_X" "$E2E_TRAY_Y"
  sleep 1.5
  xdotool click 1
  sleep 0.7
  xdotool click --repeat 2 --delay 120 1
  sleep 0.7
  stroke 10 -20 -20 || return 1

  e2e_open_menu || { e2e_log "a right click on the icon opened no menu"; return 1; }
  e2e_close_menu || return 1

  soak_choose 'ヘルプ' '0 0 0' || return 1
  e2e_wait 5 "the help box" e2e_box_open || { e2e_log "no help box"; return 1; }
  e2e_close_box || return 1

  e2e_probe icon-delete || { e2e_log "could not delete the icon from outside"; return 1; }
  e2e_wait 5 "the icon gone" e2e_icon_absent || return 1
  e2e_probe broadcast || { e2e_log "could not broadcast TaskbarCreated"; return 1; }
  e2e_wait 5 "the icon back" icon_back || return 1

  # Inertia: strokes that glide; off again with a gentle click.
  soak_choose '慣性付加' '0 0 0' || return 1
  e2e_creep_to 500 400 8 || return 1
  stroke 12 6 2 || return 1
  e2e_cursor_settle 600 >/dev/null || return 1
  stroke 12 -6 -3 || return 1
  e2e_cursor_settle 600 >/dev/null || return 1
  soak_choose '慣性付加' '1 0 0' || return 1

  # Jump: the left and the top edge wrap.
  soak_choose 'カーソルジャンプ' '0 0 0' || return 1
  e2e_wrap 0 300 $((W - 2)) 300 2 || { e2e_log "no wrap at the left edge"; return 1; }
  e2e_wrap 500 0 500 $((H - 2)) 2 || { e2e_log "no wrap at the top edge"; return 1; }
  soak_choose 'カーソルジャンプ' '0 1 0' || return 1

  # The screen-saver corner: a rest there (Wine starts no saver).
  soak_choose 'スクリーンセーバー起動' '0 0 0' || return 1
  e2e_mouse_move 5 $((H - 5))
  sleep 2.5
  e2e_mouse_move 512 384
  soak_choose 'スクリーンセーバー起動' '0 0 1' || return 1
  e2e_mouse_move 512 384
}

# Appends "SECONDS FIGURES..." for the program to the data file; prints it
# and logs it.
sample() {
  local f
  f="$(( $(date +%s) - t0 )) $(wm_figures Pointrix.exe)" || return 1
  e2e_log "s ${WM_KEYS[*]}: $f"
  echo "$f" | tee -a "$data"
}

e2e_launch
# The first start of a fresh prefix also starts Wine's services and desktop:
# on a loaded machine that alone took more than 15 s.
e2e_wait_process 60 || e2e_fail "the program did not start"
e2e_wait_tray_icon 60 || e2e_fail "no icon in the notification area"
e2e_icon_registered || e2e_fail "the shell does not hold the program's icon"
e2e_mouse_move 512 384

t0=$(date +%s)
for r in 1 2; do
  step "warm-up round $r"
  use_round || e2e_fail "warm-up round $r"
done
step "baseline"
echo "# seconds ${WM_KEYS[*]}" >"$data"
t0=$(date +%s)
base=$(sample) || e2e_fail "the meter could not read the program"
e2e_log "the program's windows at the baseline: $(wm_meter windows Pointrix.exe | tr '\n' ';')"
# What this run can see: the kinds the system reports no figure for.
read -r -a fig0 <<<"$base"
unmeasured=()
kind_name=([7]=handles [8]='GDI objects' [9]='USER objects')
for i in 7 8 9; do [[ ${fig0[i]} == - ]] && unmeasured+=("${kind_name[i]}"); done
unmeasured_note="$(IFS=,; echo "${unmeasured[*]}" | sed 's/,/, /g'): the system answers 0 (Wine 8: GetProcessHandleCount, GetGuiResources), so this soak cannot see a leak of them; the simulator's soak (tests/soak) counts them"
(( ${#unmeasured[@]} == 0 )) || e2e_log "NOT MEASURED: $unmeasured_note"
rounds=0
while (( $(date +%s) - t0 < minutes * 60 )); do
  rounds=$((rounds + 1))
  step "round $rounds ($(( ($(date +%s) - t0) / 60 )) of $minutes min)"
  use_round || e2e_fail "round $rounds of use"
  last=$(sample) || e2e_fail "the meter could not read the program"
done

# The figures over time, then their picture.
printf '\n%8s %10s %10s %7s %7s %8s %10s\n' minutes 'ws KB' 'commit KB' threads windows children msgwindows
awk '!/^#/ { printf "%8.1f %10d %10d %7s %7s %8s %10s\n", $1 / 60, $2 / 1024, $3 / 1024, $4, $5, $6, $7 }' "$data"
(( ${#unmeasured[@]} == 0 )) || printf '(not measured: %s)\n' "$unmeasured_note"
gnuplot <<EOF || e2e_log "gnuplot could not draw $plot"
set terminal pngcairo size 900,800
set output '$plot'
set datafile missing '-'
set multiplot layout 3,1 title "Pointrix under Wine: $rounds rounds of use in $minutes min, read after each round"
set key top right
set ylabel 'KB'
plot '$data' using (\$1/60):(\$3/1024) with linespoints title 'commit (PagefileUsage)'
plot '$data' using (\$1/60):(\$2/1024) with linespoints title 'working set'
set xlabel 'minutes after the baseline'
set ylabel 'count'
set yrange [0:*]
set offsets 0, 0, graph 0.2, 0
plot '$data' using (\$1/60):4 with linespoints title 'threads', \\
     '' using (\$1/60):(\$5+\$6+\$7) with linespoints title 'windows (all kinds)'
unset multiplot
EOF
cp "$data" "${plot%.*}.dat"
e2e_log "figures: $data; plot: $plot"

step "the end: the figures of the baseline, one icon, no box"
(( rounds > 0 )) || e2e_fail "no round of use after the baseline"
e2e_log "baseline: $base"
e2e_log "end:      $last"
read -r _ ws0 commit0 counts0 <<<"$base"
read -r _ ws1 commit1 counts1 <<<"$last"
read -r threads0 top0 child0 msg0 _ <<<"$counts0"
read -r threads1 top1 child1 msg1 _ <<<"$counts1"
problems=()
[[ "$threads1 $top1 $child1 $msg1" == "$threads0 $top0 $child0 $msg0" ]] ||
  problems+=("threads, top-level, child and message-only windows: $threads0 $top0 $child0 $msg0 at the baseline, $threads1 $top1 $child1 $msg1 at the end")
(( commit1 - commit0 <= 65536 )) ||
  problems+=("the commit grew by $(( (commit1 - commit0) / 1024 )) KB (from $commit0 to $commit1 bytes)")
# File pages count too; the kernel maps them 64 KB at a time around a fault,
# so one page touched anew after the baseline may bring up to 64 KB.
(( ws1 - ws0 <= 131072 )) ||
  problems+=("the working set grew by $(( (ws1 - ws0) / 1024 )) KB (from $ws0 to $ws1 bytes)")
# Compared only where the system reported them at the baseline.
read -r -a fig1 <<<"$last"
for i in 7 8 9; do
  [[ ${fig0[i]} == - ]] && continue
  [[ ${fig1[i]} == "${fig0[i]}" ]] || problems+=("${kind_name[i]}: ${fig0[i]} at the baseline, ${fig1[i]} at the end")
done
(( ${#unmeasured[@]} == 0 )) || e2e_log "NOT MEASURED: $unmeasured_note"
if (( ${#problems[@]} )); then
  all=$(printf '%s; ' "${problems[@]}")
  e2e_fail "${all%; }"
fi
e2e_log "threads and windows as at the baseline; commit $(( (commit1 - commit0) / 1024 )) KB and working set $(( (ws1 - ws0) / 1024 )) KB from the baseline (at most 64 and 128)"
e2e_icon_registered || e2e_fail "the shell does not hold the icon"
e2e_tray_icon_shown || e2e_fail "the icon is not drawn"
e2e_tray_icon_shown $((E2E_TRAY_X - 20)) && e2e_fail "a second icon is in the notification area"
e2e_no_box_open || e2e_fail "a box is open: $(e2e_boxes)"

step "終了 into a settings path that cannot be written: the error, the program stays"
soak_choose 'カーソルジャンプ' '0 0 0' || e2e_fail "could not switch the jump on"
soak_choose 'スクリーンセーバー起動' '0 1 0' || e2e_fail "could not switch the corner on"
mkdir "$ini" # a folder of that name: no file can be written there
soak_choose '終了' '0 1 1' || e2e_fail "could not choose 終了"
e2e_check_write_error "$ini" || e2e_fail "the failed exit did not report and go on"

step "終了 once writable: the choices saved, the process ended"
rmdir "$ini"
soak_choose '終了' '0 1 1' || e2e_fail "could not choose 終了"
e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
printf '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n' >"$E2E_WORK/settings.expected"
cmp -s "$ini" "$E2E_WORK/settings.expected" || e2e_fail "the settings file holds: $(od -c "$ini" | head -5)"
e2e_pass
