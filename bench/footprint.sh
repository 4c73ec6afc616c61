#!/usr/bin/env bash
# Size on disk of both exes against their limits, and the DLLs they import:
# no MinGW runtime DLL (libstdc++, libgcc, winpthread) to ship beside the
# exe. Fails with the measured figure when an exe is missing, over its limit
# or needs a runtime DLL.
#
#   bench/footprint.sh [DIST_DIR]     (default: dist/)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist}
# MinGW's runtime DLLs: libstdc++-6, libgcc_s_*, libwinpthread-1.
runtime_dll='^lib'
failed=0
for pair in win32:204800 win64:262144; do
  d=${pair%%:*} limit=${pair#*:}
  exe=$dist/$d/Pointrix.exe
  if [[ ! -f $exe ]]; then
    echo "$d: $exe is missing"; failed=1; continue
  fi
  size=$(stat -c %s "$exe")
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')
  verdict=ok
  (( size <= limit )) || { verdict="OVER by $(( size - limit )) bytes"; failed=1; }
  for dll in $dlls; do
    [[ $dll =~ $runtime_dll ]] && { verdict="$verdict; imports $dll"; failed=1; }
  done
  printf '%-6s %8d bytes (limit %d)  %s  imports: %s\n' "$d" "$size" "$limit" "$verdict" "$dlls"
done
exit "$failed"
