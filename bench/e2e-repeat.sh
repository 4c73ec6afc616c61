#!/usr/bin/env bash
# The 64-bit end-to-end suite (tests/e2e, as scripts/test runs it) made N
# times in a row, with BUSY loops keeping the cores busy meanwhile, as on a
# shared machine. Per run: each test's result and time, the checks made
# again after a race the program's record showed, and the warps Wine sent
# back. Exits non-zero when any run failed; every run is made.
#
#   bench/e2e-repeat.sh [--runs N] [--busy K]     default: 10 runs, 2 loops
#
# Logs: build/e2e-repeat/run-R/<test>.log and run-R/races.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=10 busy=2
while (( $# )); do
  case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --busy) busy=${2:?}; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--busy K]" >&2; exit 64 ;;
  esac
done
[[ $runs =~ ^[0-9]+$ && $busy =~ ^[0-9]+$ ]] || { echo "e2e-repeat: whole numbers only" >&2; exit 64; }

out=$root/build/e2e-repeat
rm -rf "$out"
mkdir -p "$out"
. "$root/bench/busy-loops.sh"
trap busy_stop EXIT
busy_start "$busy"

tests=()
for t in "$root"/tests/e2e/*.sh; do
  [[ $(basename "$t") == @(lib|win32).sh ]] || tests+=("$t")
done

failed=0
for (( r = 1; r <= runs; r++ )); do
  dir=$out/run-$r
  mkdir -p "$dir"
  export E2E_RETRY_LOG=$dir/races.log
  : >"$E2E_RETRY_LOG"
  t_run=$(date +%s)
  line="run $r:"
  run_failed=0
  for t in "${tests[@]}"; do
    name=$(basename "$t" .sh)
    t0=$(date +%s)
    if timeout -k 10 600 bash "$t" >"$dir/$name.log" 2>&1; then
      line+=" $name ok $(( $(date +%s) - t0 ))s,"
    else
      line+=" $name FAILED $(( $(date +%s) - t0 ))s,"
      run_failed=1
    fi
  done
  (( run_failed )) && failed=1
  printf '%s total %ss, %s\n' "$line" "$(( $(date +%s) - t_run ))" \
    "$(. "$root/tests/e2e/lib.sh" && e2e_retry_counts "$E2E_RETRY_LOG")"
done
exit "$failed"
