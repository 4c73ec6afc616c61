#!/usr/bin/env bash
# Instructions per tick of each arm of bench_effects, counted by callgrind
# (repeatable on a loaded machine, unlike times), the ratio path / floor with
# the hand taken off both, and what the path's and the floor's instructions
# are made of, by source file (self cost; inlined code counts where it was
# written).
#
#   bench/effects-callgrind.sh [BUILD_DIR] [TICKS]   (build/host-perf, 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host-perf}
ticks=${2:-2000}
exe=$build/bench/bench_effects
[[ -x $exe ]] || { echo "effects-callgrind: $exe is missing (see docs/PERFORMANCE.md)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "effects-callgrind: valgrind is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && valgrind --tool=callgrind --dump-instr=no --compress-strings=no --compress-pos=no \
  "$exe" --rounds 1 --ticks "$ticks" --seed 1 >out.txt 2>valgrind.log) ||
  { cat "$work/valgrind.log" >&2; echo "effects-callgrind: the run failed" >&2; exit 1; }

# dump file -> "ARM/EFFECT TOTAL"
declare -A ir file
for f in "$work"/callgrind.out.*.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  [[ -n $name ]] || continue
  ir[$name]=$(sed -n 's/^summary: //p' "$f")
  file[$name]=$f
done
(( ${#ir[@]} == 15 )) || { echo "effects-callgrind: expected 15 dumps, found ${#ir[@]}" >&2; exit 1; }

printf '%-8s %10s %10s %10s %8s  (instructions per tick, hand taken off; goal: ratio at most 1.10)\n' \
  effect path floor hand ratio
for e in Inertia Jump Saver Inertia2 Jump2; do
  awk -v e="$e" -v t="$ticks" -v p="${ir[Path/$e]}" -v f="${ir[Floor/$e]}" -v h="${ir[Hand/$e]}" \
    'BEGIN { printf "%-8s %10.1f %10.1f %10.1f %8.3f\n", e, (p-h)/t, (f-h)/t, h/t, (p-h)/(f-h) }'
done

# Self cost per source file, per tick.
by_file() {
  awk -v t="$ticks" '
    /^fl=/ { fl = substr($0, 4); cur = fl; next }
    /^f[ie]=/ { cur = substr($0, 4); next }
    /^fn=/ { cur = fl; next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ { if (skip) { skip = 0; next } n = split($0, a, " "); if (n >= 2) c[cur] += a[2]; next }
    END { for (k in c) if (c[k] / t >= 1) printf "%9.1f  %s\n", c[k] / t, k }' "$1" |
    sed "s|$root/||" | sort -rn
}
# Self cost per function, inlined code included, per tick.
by_function() {
  awk -v t="$ticks" '
    /^fn=/ { fn = substr($0, 4); next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ { if (skip) { skip = 0; next } n = split($0, a, " "); if (n >= 2) c[fn] += a[2]; next }
    END { for (k in c) if (c[k] / t >= 1) printf "%9.1f  %s\n", c[k] / t, substr(k, 1, 110) }' "$1" | sort -rn
}
for e in Saver; do
  for arm in Path Floor; do
    echo
    echo "$arm/$e, instructions per tick by source file:"
    by_file "${file[$arm/$e]}"
  done
  echo
  echo "Path/$e, the program's own functions (the runtime and the handler, inlined code included):"
  by_function "${file[Path/$e]}" | grep -E 'TTimer|TForm|TMouse|TScreen|TApplication|_Function_handler|CheckSynchronize'
done
