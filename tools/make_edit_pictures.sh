#!/usr/bin/env bash
# Renders the edit states headless and writes docs/edit/: the mesh handles of "edit mesh." "vert",
# "face" and "edge" on the sample, the long pipe's edit view after two control points were dragged,
# and the tube "calc" built from that curve.
# Usage: tools/make_edit_pictures.sh [path/to/lumenar]   (needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/lumenar}"
out=docs/edit
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# 1040 x 740 display: the render area is 640 x 640 at (0, 30) of the client area.
shoot() {  # shoot NAME [SIZE]: runs $work/NAME.txt and keeps the render area at SIZE (320) as docs/edit/NAME.png
  "$bin" --headless --screen 1040x740 --seed 1 --script "$work/$1.txt" --shot "$work/$1.png" data/sample.3ds
  convert "$work/$1.png" -crop 640x640+0+30 +repage -resize "${2:-320}x${2:-320}" -define png:exclude-chunk=date,time "$out/$1.png"
}
for state in 1 2 3; do
  name=$(case $state in 1) echo mesh-vert;; 2) echo mesh-face;; 3) echo mesh-edge;; esac)
  { echo "key F11"; for _ in $(seq $state); do echo "key V"; done; echo "wait 2"; } > "$work/$name.txt"
  shoot "$name"
done
# Control points 4 and 10 of the fitted circle (zoom 320 around (320, 320)) are dragged inwards;
# presses read render x = client x - 1, the picture starts at client row 30.
drag() { printf 'down %d %d\nmove %d %d\nwait 1\nup %d %d\nwait 1\n' $(($1 + 1)) $(($2 + 30)) $(($3 + 1)) $(($4 + 30)) $(($3 + 1)) $(($4 + 30)); }
{ echo "key F11"; echo "key P"; echo "wait 2"; drag 480 597 420 470; drag 43 480 200 560; echo "wait 1"; } > "$work/long-pipe-edit.txt"
shoot long-pipe-edit 640   # full size: the curve samples are single pixels
{ cat "$work/long-pipe-edit.txt"; echo "key P"; echo "key F11"; echo "wait 30"; echo "key F11"; echo "wait 2"; } > "$work/long-pipe-tube.txt"
shoot long-pipe-tube
echo "wrote $out"
