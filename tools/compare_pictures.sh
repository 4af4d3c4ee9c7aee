#!/usr/bin/env bash
# Renders every draw mode headless on the sample object and on a 64,000-triangle sphere with two builds of
# the program, saves the object with each, and reports any picture whose pixels differ and any object file
# that differs byte for byte.
# Usage: tools/compare_pictures.sh BEFORE_BINARY AFTER_BINARY     (exit 0 when everything is identical)
set -euo pipefail
cd "$(dirname "$0")/.."
before="$(realpath "$1")"
after="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 tools/make_sphere.py "$work/sphere.3ds" >/dev/null
meshes=("$PWD/data/sample.3ds" "$work/sphere.3ds")

# Mode m is reached from the initial mode 16 by (m - 16 + 21) mod 21 presses of Space. The object turns for
# a few frames first, so the pose is not the start-up one, then the spin is stopped. The picture is taken
# before the save, whose outcome is a line in the mode-name strip.
for mode in $(seq 0 20); do
  presses=$(( (mode - 16 + 21) % 21 ))
  {
    echo "wait 3"
    echo "key F11"
    for _ in $(seq "$presses"); do echo "key Space"; done
    echo "wait 2"
    echo "shot shot.png"
    echo "key F8"
    echo "wait 1"
  } > "$work/mode$mode.txt"
done

differ=0
total=0
for build in before after; do
  bin=$before; [ "$build" = after ] && bin=$after
  for m in "${!meshes[@]}"; do
    for mode in $(seq 0 20); do
      dir="$work/$build/mesh$m/mode$mode"
      mkdir -p "$dir"
      (cd "$dir" && "$bin" --headless --screen 1280x840 --seed 7 --script "$work/mode$mode.txt" \
          "${meshes[$m]}" >/dev/null 2>"$dir/stderr")
    done
  done
done
for m in "${!meshes[@]}"; do
  for mode in $(seq 0 20); do
    for f in shot.png object.asc object.3ds; do
      total=$((total + 1))
      a="$work/before/mesh$m/mode$mode/$f"
      b="$work/after/mesh$m/mode$mode/$f"
      # Pictures are compared by their pixels (size and RGB values), object files byte for byte.
      same=0
      if [ "$f" = shot.png ]; then
        [ -s "$a" ] && [ -s "$b" ] && cmp -s <(convert "$a" -depth 8 ppm:-) <(convert "$b" -depth 8 ppm:-) && same=1
      else
        cmp -s "$a" "$b" && same=1
      fi
      if [ "$same" = 0 ]; then
        echo "differs: mesh $m (${meshes[$m]##*/}) mode $mode $f"
        differ=$((differ + 1))
      fi
    done
  done
done
echo "$((total - differ)) of $total files identical"
[ "$differ" -eq 0 ]
