#!/usr/bin/env bash
# Each effect's tick handler against the bare real calls, under Wine on a
# private virtual display: prints the table of bench/wine/tick_bench.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-build.sh"
wb_build || { echo "wine-ticks: build failed" >&2; exit 1; }
E2E_EXE=$WB_DIR/out/Pointrix.exe
. "$here/../tests/e2e/lib.sh"
e2e_init wine-ticks
cp "$WB_DIR/bench/wine/tick_bench.exe" "$E2E_APP_DIR/"
(cd "$E2E_APP_DIR" && WINEDEBUG=-all "$E2E_WINE64" tick_bench.exe) | tee "$E2E_WORK/ticks.txt"
grep -q '^Saver ' "$E2E_WORK/ticks.txt" || e2e_fail "tick_bench printed no figures"
e2e_pass
