#!/usr/bin/env bash
# Size on disk and kind of both exes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for d in win32 win64; do
  exe=$root/dist/$d/Pointrix.exe
  [ -f "$exe" ] && printf '%-6s %8d bytes  %s\n' "$d" "$(stat -c %s "$exe")" "$(file -b "$exe" | cut -d, -f1-2)"
done
