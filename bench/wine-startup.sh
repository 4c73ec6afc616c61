#!/usr/bin/env bash
# Launch to the icon drawn in the notification area, under Wine on a private
# virtual display: the shipped dist/win64/Pointrix.exe against the floor
# (bench/wine/tray_floor.cpp: a class, a hidden window, one icon, a message
# loop), alternating in one run. A third program keeps the Wine desktop up
# between launches, so each launch pays the same start of a Wine process.
#
#   bench/wine-startup.sh [ROUNDS]     (default 10)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-10}
. "$here/wine-build.sh"
wb_build || { echo "wine-startup: build failed" >&2; exit 1; }
. "$here/../tests/e2e/lib.sh"
e2e_init wine-startup
cp "$WB_DIR/bench/wine/tray_floor.exe" "$E2E_APP_DIR/"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Linux PIDs of this prefix's processes running EXE (its own arguments aside).
pids_of() {
  local p cmd
  for p in $(e2e_prefix_pids); do
    cmd=$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline") || continue
    [[ ${cmd,,} == *"${1,,}"* && $cmd != *--keep* ]] && echo "$p"
  done
  return 0
}
tray_empty() { ! e2e_tray_icon_shown; }

# launch EXE: ms from the launch to the icon drawn; then ends EXE and waits
# until its icon has gone.
launch() {
  local exe=$1 t0 t1 p
  e2e_wait 10 "an empty notification area" tray_empty || return 1
  t0=$(now_ms)
  (cd "$E2E_APP_DIR" && WINEDEBUG=-all exec "$E2E_WINE64" "$exe") >>"$E2E_LOG" 2>&1 &
  until e2e_tray_icon_shown; do
    (( $(now_ms) - t0 > 30000 )) && { e2e_log "$exe: no icon after 30 s"; return 1; }
  done
  t1=$(now_ms)
  for p in $(pids_of "$exe"); do kill "$p" 2>/dev/null; done
  e2e_wait 10 "$exe to end" test -z "$(pids_of "$exe")" || return 1
  echo $(( t1 - t0 ))
}

(cd "$E2E_APP_DIR" && WINEDEBUG=-all exec "$E2E_WINE64" tray_floor.exe --keep) >>"$E2E_LOG" 2>&1 &
e2e_wait 60 "the keeper" test -n "$(pids_of tray_floor.exe)" -o -n "$(e2e_prefix_pids)" || e2e_fail "no Wine desktop"
# One of each first: the desktop and the caches settle.
launch tray_floor.exe >/dev/null || e2e_fail "the floor's icon did not come and go"
launch Pointrix.exe >/dev/null || e2e_fail "Pointrix's icon did not come and go"

prog=() floor=()
for (( r = 0; r < rounds; ++r )); do
  f=$(launch tray_floor.exe) || e2e_fail "floor launch $r"
  p=$(launch Pointrix.exe) || e2e_fail "Pointrix launch $r"
  floor+=("$f") prog+=("$p")
  e2e_log "round $r: Pointrix $p ms, floor $f ms"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${prog[@]}") mf=$(median "${floor[@]}")
printf 'launch to icon, median of %d: Pointrix %d ms, floor %d ms, ratio %s (goal: at most 1.20)\n' \
  "$rounds" "$mp" "$mf" "$(awk -v a="$mp" -v b="$mf" 'BEGIN {printf "%.3f", a / b}')"
e2e_pass
