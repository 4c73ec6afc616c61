#!/usr/bin/env bash
# Launch to icon, seen from the Windows side, under Wine on a private virtual
# display: Pointrix against the floor (bench/wine/tray_floor.cpp: a class, a
# hidden window, the same icon, one Shell_NotifyIcon, a message loop),
# interleaved in one run, the order swapped every round. The meter
# (tests/e2e/probe/meter.c) starts each exe with CreateProcess and polls,
# about once a millisecond, for its first window, its tray window and the
# moment the shell holds its icon (an empty NIM_MODIFY of the window's uID 1
# succeeds only then); it then deletes the icon and ends the process. A
# third program keeps the Wine desktop up between launches, so each launch
# pays the same start of a Wine process.
#
# Then the pieces of each start, from Wine's own time-stamped trace of
# TRACED more launches of each (module loads, window creations, the version
# query, Shell_NotifyIcon), interleaved as well.
#
#   bench/wine-startup.sh [ROUNDS [TRACED]]     (default 30 and 10)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-30}
traced=${2:-10}
. "$here/../tests/e2e/lib.sh"
. "$here/wine-meter.sh"
wm_bench_init wine-startup
cd "$E2E_APP_DIR" || e2e_fail "no app folder"
out=$E2E_WORK/launches.txt

# launch WHO: appends "WHO ROUND FIRST WINDOW ICON" (ms) to the launches.
launch() {
  local line
  case $1 in
    floor) line=$(wm_meter launch TrayFloor tray_floor.exe) ;;
    Pointrix) line=$(wm_meter launch TaskTrayHandle Pointrix.exe) ;;
  esac || { e2e_log "$1: $(tail -n1 "$E2E_WORK/meter.log")"; return 1; }
  [[ $line =~ ^first=([0-9.]+)\ window=([0-9.]+)\ icon=([0-9.]+) ]] || { e2e_log "$1: $line"; return 1; }
  echo "$1 $2 ${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}" >>"$out"
}

wm_start_keeper
# One of each first: the desktop and the file caches settle.
launch floor warm && launch Pointrix warm || e2e_fail "a warm-up launch showed no icon"
: >"$out"

load0=$(cut -d' ' -f1-3 /proc/loadavg)
for (( r = 0; r < rounds; ++r )); do
  if (( r % 2 )); then order=(Pointrix floor); else order=(floor Pointrix); fi
  for who in "${order[@]}"; do launch "$who" "$r" || e2e_fail "$who, round $r"; done
  e2e_log "round $r: $(awk -v r="$r" '$2 == r { printf "%s %s ms  ", $1, $5 }' "$out")"
done
load1=$(cut -d' ' -f1-3 /proc/loadavg)

# Quartiles of a column of numbers on stdin: "MIN Q1 MEDIAN Q3 MAX", each
# printed with FORMAT (default %.1f).
quartiles() {
  sort -g | awk -v f="${1:-%.1f}" '{ a[NR] = $1 }
    function q(p,  i, f) { i = 1 + (NR - 1) * p; f = int(i); return a[f] + (i - f) * (a[f + 1 < NR ? f + 1 : NR] - a[f]) }
    END { if (NR) printf f " " f " " f " " f " " f "\n", a[1], q(0.25), q(0.5), q(0.75), a[NR]; else print "-" }'
}
col() { awk -v w="$1" "\$1 == w { print $2 }" "$out"; }
ratios=$(awk '{ v[$1 " " $2] = $5 } END { for (k in v) { split(k, p, " "); if (p[1] == "Pointrix") print v[k] / v["floor " p[2]] } }' "$out")

printf '\n%d interleaved rounds; load average %s at the start, %s at the end (2 cores)\n' "$rounds" "$load0" "$load1"
printf '%-34s | %-41s | %-41s\n' 'ms from CreateProcess (min q1 median q3 max)' Pointrix floor
for piece in 'to the first window:$3' 'first window to the tray window:$4 - $3' 'tray window to the icon held:$5 - $4' 'launch to icon:$5'; do
  printf '%-34s | %-41s | %-41s\n' "${piece%%:*}" "$(col Pointrix "${piece#*:}" | quartiles)" "$(col floor "${piece#*:}" | quartiles)"
done
read -r rmin rq1 rmed rq3 rmax <<<"$(quartiles %.3f <<<"$ratios")"
printf '\nlaunch to icon, Pointrix / floor per round: median %s (quartiles %s to %s, range %s to %s); goal: at most 1.10\n' \
  "$rmed" "$rq1" "$rq3" "$rmin" "$rmax"

# traced EXE CLASS N: one launch with Wine's trace; appends the moments (ms
# from the exe's image loaded) of its milestones to pieces.txt as
# "EXE N MARK MS" lines.
pieces=$E2E_WORK/pieces.txt
: >"$pieces"
traced() {
  local exe=$1 cls=$2 n=$3 log=$E2E_WORK/trace-$1-$3.txt pid
  (WINEDEBUG=+timestamp,trace+loaddll,trace+win,trace+ver,trace+systray exec "$E2E_WINE64" "$exe") >"$log" 2>&1 &
  e2e_wait 30 "the icon of $exe" wm_meter icon "$cls" || return 1
  pid=$(wm_linux_pid "$exe") && kill "$pid"
  e2e_wait 10 "$exe to end" wm_gone "$exe" || return 1
  awk -v e="$exe" -v n="$n" -F: '
    function mark(m) { if (!(m in seen)) { seen[m] = 1; printf "%s %s %s %.1f\n", e, n, m, ($1 - t0) * 1000 } }
    /loaddll:build_module Loaded .*\.exe"/ && !t0 { t0 = $1; mark("start") }
    !t0 { next }
    /loaddll:build_module Loaded .*uxtheme/ { mark("uxtheme") }
    /WIN_CreateWindowEx/ { mark("first-window") }
    /WIN_CreateWindowEx .*L"TApplication"/ { mark("application-window") }
    /GetFileVersionInfoSizeExW .*shell32/ { mark("shell-version") }
    /WIN_CreateWindowEx .*L"(TaskTrayHandle|TrayFloor)"/ { mark("tray-window") }
    /systray:Shell_NotifyIconW dwMessage = 0,/ { mark("nim-add") }' "$log" >>"$pieces"
}
for (( r = 0; r < traced; ++r )); do
  traced tray_floor.exe TrayFloor "$r" || e2e_fail "traced floor launch $r"
  traced Pointrix.exe TaskTrayHandle "$r" || e2e_fail "traced Pointrix launch $r"
done
# step EXE FROM TO: the quartiles of the time between two marks.
step_ms() {
  awk -v e="$1" -v a="$2" -v b="$3" '$1 == e { t[$2 " " $3] = $4; n[$2] = 1 }
    END { for (r in n) if ((r " " a) in t && (r " " b) in t) print t[r " " b] - t[r " " a] }' "$pieces" | quartiles
}
printf '\n%d traced launches each; ms between the marks of Wine'"'"'s trace (min q1 median q3 max)\n' "$traced"
printf '%-52s | %-36s | %-36s\n' '' Pointrix floor
printf '%-52s | %-36s | %-36s\n' 'exe image loaded -> uxtheme loaded (Wine'"'"'s own start)' \
  "$(step_ms Pointrix.exe start uxtheme)" "$(step_ms tray_floor.exe start uxtheme)"
printf '%-52s | %-36s | %-36s\n' 'uxtheme loaded -> first window' \
  "$(step_ms Pointrix.exe uxtheme first-window)" "$(step_ms tray_floor.exe uxtheme first-window)"
printf '%-52s | %-36s | %-36s\n' 'first window -> application window (runtime)' "$(step_ms Pointrix.exe first-window application-window)" -
printf '%-52s | %-36s | %-36s\n' 'application window -> shell version query (form)' "$(step_ms Pointrix.exe application-window shell-version)" -
printf '%-52s | %-36s | %-36s\n' 'shell version query -> tray window' "$(step_ms Pointrix.exe shell-version tray-window)" -
printf '%-52s | %-36s | %-36s\n' 'first window -> tray window' \
  "$(step_ms Pointrix.exe first-window tray-window)" "$(step_ms tray_floor.exe first-window tray-window)"
printf '%-52s | %-36s | %-36s\n' 'tray window -> Shell_NotifyIcon(NIM_ADD) called' \
  "$(step_ms Pointrix.exe tray-window nim-add)" "$(step_ms tray_floor.exe tray-window nim-add)"
printf '%-52s | %-36s | %-36s\n' 'exe image loaded -> NIM_ADD called' \
  "$(step_ms Pointrix.exe start nim-add)" "$(step_ms tray_floor.exe start nim-add)"
e2e_pass
