# Dragging in the profile editor headless: a profile point handle and a segment tilt each rebuild
# the surface of revolution; the editor picture shows the moved handle.
source "$(dirname "$0")/lib.bash" "$@"
command -v convert >/dev/null || { echo "convert missing"; exit 77; }
cd "$WORK"
# 1920 x 1080: the editor's top left corner is at (1520, 580) of the client area.
EX=1520; EY=580
pixel() { convert "$1" -crop 1x1+"$2"+"$3" +repage -format '%[hex:p{0,0}]' info: | cut -c1-6; }
stats() { sed -n 's/^\(vertices=.*\)$/\1/p' "$1"; }
start='key F11
key F2
key F2
key F2
wait 1'
printf '%s\nshot before.png\n' "$start" > before.txt
"$BIN" --headless --seed 1 --script before.txt --stats "$SRC/data/sample.3ds" > before.stats || fail "first run"
grep -q '^vertices=288 triangles=528 edges=816 ' before.stats || fail "r.s. counts: $(cat before.stats)"
# A red profile handle in the editor picture, and a place for it that is background now.
read -r hx hy < <(convert before.png -crop 400x400+$EX+$EY +repage txt:- | awk -F'[,: ]+' '/#FF0000/ {print $1 + 2, $2 + 2; exit}')
[ -n "${hx:-}" ] || fail "no profile handle in the editor"
[ "$(pixel before.png $((EX + 297)) $((EY + 200)))" = 1F1F1F ] || fail "target not background"

# Drag the handle to (300, 200) of the editor: the handle is redrawn to the left of the point.
printf '%s\ndown %d %d\nmove %d %d\nmove %d %d\nup %d %d\nwait 1\nshot point.png\n' "$start" \
  $((EX + hx)) $((EY + hy)) $((EX + 250)) $((EY + 150)) $((EX + 300)) $((EY + 200)) $((EX + 300)) $((EY + 200)) > point.txt
"$BIN" --headless --seed 1 --script point.txt --stats "$SRC/data/sample.3ds" > point.stats || fail "point drag run"
grep -q '^vertices=288 triangles=528 edges=816 ' point.stats || fail "rebuilt counts: $(cat point.stats)"
[ "$(stats point.stats)" != "$(stats before.stats)" ] || fail "the point drag did not change the object"
[ "$(pixel point.png $((EX + 297)) $((EY + 200)))" = FF0000 ] || fail "no handle at the new place"
[ "$(pixel point.png $((EX + 295)) $((EY + 202)))" = FF0000 ] || fail "handle square incomplete"
[ "$(pixel point.png $((EX + 300)) $((EY + 200)))" != FF0000 ] || fail "handle not left of the point"

# A segment drag outside the editor tilts the current segment: same counts, another object, same editor.
printf '%s\ndown 700 500\nmove 740 160\nup 740 160\nwait 1\nshot segment.png\n' "$start" > segment.txt
"$BIN" --headless --seed 1 --script segment.txt --stats "$SRC/data/sample.3ds" > segment.stats || fail "segment drag run"
grep -q '^vertices=288 triangles=528 edges=816 ' segment.stats || fail "tilted counts: $(cat segment.stats)"
[ "$(stats segment.stats)" != "$(stats before.stats)" ] || fail "the segment drag did not change the object"
[ "$(pixel segment.png $((EX + hx)) $((EY + hy)))" = FF0000 ] || fail "the handle moved with a segment drag"
exit 0
