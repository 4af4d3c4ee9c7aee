# The long pipe, headless: "edit" then "calc" builds the tube of the current settings; dragging a
# control-point handle in the edit view changes the tube that "calc" builds.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
stats() {  # stats SCRIPT: the --stats line of a headless run at 1024 x 700 (render area 624 x 600)
  "$BIN" --headless --screen 1024x700 --seed 1 --script "$1" --stats "$SRC/data/sample.3ds" || fail "run $1"
}
counts() { sed 's/ edges=.*//' <<<"$1"; }
bbox() { sed 's/.* bbox=//' <<<"$1"; }

# n = 8, q = 12 (the start-up quality), Bezier: 7 x 12 = 84 rings.
printf 'key P\nwait 2\nkey P\nwait 1\n' > plain.txt
plain=$(stats plain.txt)
[ "$(counts "$plain")" = "vertices=336 triangles=656" ] || fail "plain tube: $plain"

# n = 11 (one press of "Lp segs cn"), "Bspl", quality "4" (q = 16): 31 x 16 = 496 rings.
panel() { printf 'down %d %d\nup %d %d\n' "$1" "$2" "$1" "$2"; }
{ echo "key I"; panel 924 90; for _ in 1 2 3; do panel 924 110; done
  printf 'key P\nwait 2\nkey P\nwait 1\n'; } > largest.txt
largest=$(stats largest.txt)
[ "$(counts "$largest")" = "vertices=1984 triangles=3952" ] || fail "largest tube: $largest"

# Control point 1 of the fitted circle, with the angles 0 of the edit view and zoom 300:
# (312, 300) + 300 (cos 15, sin 15) degrees, within the fitting's reciprocal estimate.
read -r px py <<<"$(awk 'BEGIN { a = atan2(1, 1) / 3; printf "%d %d\n", int(312 + 300 * cos(a) + 0.5) + 1, int(300 + 300 * sin(a) + 0.5) + 30 }')"
printf 'key P\nwait 2\ndown %d %d\nmove %d %d\nwait 1\nup %d %d\nwait 1\nshot edit.png\nkey P\nwait 1\n' \
  "$px" "$py" $((px - 150)) $((py - 100)) $((px - 150)) $((py - 100)) > drag.txt
dragged=$(stats drag.txt)
[ "$(counts "$dragged")" = "vertices=336 triangles=656" ] || fail "dragged tube: $dragged"
[ "$(bbox "$dragged")" != "$(bbox "$plain")" ] || fail "the drag did not change the tube: $dragged"
# A release off the picture (on the mode-name strip) keeps the circle: the same tube as without a drag.
printf 'key P\nwait 2\ndown %d %d\nmove %d %d\nwait 1\nup %d 5\nwait 1\nkey P\nwait 1\n' \
  "$px" "$py" $((px - 150)) $((py - 100)) $((px - 150)) > off.txt
[ "$(stats off.txt)" = "$plain" ] || fail "a release off the picture changed the tube"
exit 0
