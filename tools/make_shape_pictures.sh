#!/usr/bin/env bash
# Renders the shape generators' objects headless and assembles docs/shapes/: the heart, the surface
# of revolution, the pipe, the combined surface, the teapot (also with its control net), the teacup
# and the teaspoon in Gouraud shading, and the profile editor.
# Usage: tools/make_shape_pictures.sh [path/to/lumenar]   (needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/lumenar}"
out=docs/shapes
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# 1600 x 900: render area 1200 x 800 at (0, 30), editor at (1200, 400).
shot() {   # name, then the script lines that choose the object
  local name=$1; shift
  {
    echo "key F11"                                         # stop the spin
    for _ in 1 2 3 4 5 6 7; do echo "key Space"; done      # mode 16 -> 2, "Gouraud Shading"
    printf '%s\n' "$@"
    echo "wait 2"
  } > "$work/$name.txt"
  "$bin" --headless --screen 1600x900 --seed 1 --script "$work/$name.txt" --shot "$work/$name.png" data/sample.3ds
  convert "$work/$name.png" -crop 1200x800+0+30 +repage -resize 360x240 -define png:exclude-chunk=date,time "$out/$name.png"
}
# A turned view: "rotary" x, then frames of spin, then stopped again.
turn() { echo "key F12"; echo "key F11"; echo "wait $1"; echo "key F11"; }
shot heart "key F2"
shot revolved "key F2" "key F2" "key F2" "key F12" "key F11" "wait 24" "key F11"
shot pipe "key F2" "key F2" "key F2" "key F2" "key F3" "key F3" "key F3" "key F3" "key F3" "key F3"
shot combined "key F2" "key F2" "key F2" "key F2" "key F2"
shot teapot "key B" "key F12" "key F11" "wait 56" "key F11"
shot teapot-net "key B" "key E" "key F12" "key F11" "wait 56" "key F11"
shot teacup "key B" "key B" "key F12" "key F11" "wait 108" "key F11"
shot teaspoon "key B" "key B" "key B"
# The editor as it is shown beside the surface of revolution.
"$bin" --headless --screen 1600x900 --seed 1 --script "$work/revolved.txt" --shot "$work/editor.png" data/sample.3ds
convert "$work/editor.png" -crop 400x400+1200+400 +repage -resize 240x240 -define png:exclude-chunk=date,time "$out/editor.png"
tiles=()
for n in heart revolved pipe combined teapot teapot-net teacup teaspoon; do tiles+=("$out/$n.png"); done
montage "${tiles[@]}" -tile 4x -geometry +6+6 -background '#202020' -define png:exclude-chunk=date,time "$out/shapes.png"
echo "wrote $out/shapes.png"
