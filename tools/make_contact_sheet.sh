#!/usr/bin/env bash
# Renders the sample object headless in the triangle draw modes and assembles docs/modes/:
# one small picture per mode and a contact sheet with the modes' names.
# Usage: tools/make_contact_sheet.sh [path/to/lumenar]   (needs ImageMagick; the modes and their
# names come from print_draw_modes, built beside the program)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/lumenar}"
out=docs/modes
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
modes=()
names=()
while IFS=$'\t' read -r m name; do
  modes+=("$m")
  names+=("$name")
done < <("$(dirname "$bin")/print_draw_modes" --pictured)
[ "${#modes[@]}" -gt 0 ] || { echo "no modes from print_draw_modes" >&2; exit 1; }
count=$("$(dirname "$bin")/print_draw_modes" | wc -l)
tiles=()
for i in "${!modes[@]}"; do
  m=${modes[$i]}
  presses=$(( (m - 16 + count) % count ))   # the program starts in mode 16
  {
    echo "key F11"                      # stop the spin so every mode shows the same pose
    for _ in $(seq "$presses"); do echo "key Space"; done
    echo "wait 2"
  } > "$work/mode$m.txt"
  "$bin" --headless --screen 1040x740 --seed 1 --script "$work/mode$m.txt" --shot "$work/full$m.png" data/sample.3ds
  # The render area is 640 x 640 at (0, 30) of the client area.
  convert "$work/full$m.png" -crop 640x640+0+30 +repage -resize 256x256 -define png:exclude-chunk=date,time "$out/mode$(printf %02d "$m").png"
  tiles+=(-label "$m: ${names[$i]}" "$out/mode$(printf %02d "$m").png")
done
montage "${tiles[@]}" -tile 4x -geometry +6+6 -font DejaVu-Sans -pointsize 13 -background '#202020' -fill white -define png:exclude-chunk=date,time "$out/contact-sheet.png"
echo "wrote $out/contact-sheet.png"
