#!/bin/sh
# Draws MAINICON (an arrow cursor with motion lines) at every page size and
# packs the pages into res/pointrix.ico. Needs ImageMagick.
# Each page is drawn from the same 256-unit design at 8x and scaled down, with
# strokes thickened on small pages so they stay visible.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
convert=${CONVERT:-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pages=""
for size in 16 20 24 32 48 256; do
    big=$((size * 8))
    # design units -> pixels of the 8x canvas
    scale=$(awk -v s="$big" 'BEGIN { printf "%.5f", s / 256 }')
    outline=$(awk -v s="$size" 'BEGIN { w = 256 / s * 1.1; if (w < 9) w = 9; printf "%.2f", w }')
    motion=$(awk -v s="$size" 'BEGIN { w = 256 / s * 1.6; if (w < 16) w = 16; printf "%.2f", w }')
    "$convert" -size "${big}x${big}" xc:none \
        -draw "scale $scale,$scale
               stroke '#1f6fd1' stroke-width $motion stroke-linecap round fill none
               line 20,82 82,82
               line 42,122 88,122
               line 28,162 88,162
               stroke '#161616' stroke-width $outline stroke-linejoin round fill white
               polygon 112,24 112,196 152,156 182,226 204,216 174,146 232,146" \
        -filter Lanczos -resize "${size}x${size}" "PNG32:$work/$size.png"
    pages="$pages $work/$size.png"
done
# shellcheck disable=SC2086
"$convert" $pages "$here/pointrix.ico"
echo "wrote $here/pointrix.ico"
