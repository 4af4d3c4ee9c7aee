# The shape buttons headless, end to end through keys and panel clicks: "cur object" (F2) builds
# each generator's object, "bezier sr." (B) the tea set, "set ap tol" (A) changes the weld,
# "cur.segm." (F9) moves the tilt to the other segment, "NextM edit" draws its editor; full rounds
# of "cur object" and "bezier sr." leave the view's zoom as it was.
source "$(dirname "$0")/lib.bash" "$@"
command -v convert >/dev/null && command -v compare >/dev/null || { echo "convert or compare missing"; exit 77; }
cd "$WORK"
# 1920 x 1080: the panel's left edge at x = 1520, the editor's top left corner at (1520, 580).
EX=1520; EY=580
pixel() { convert "$1" -crop 1x1+"$2"+"$3" +repage -format '%[hex:p{0,0}]' info: | cut -c1-6; }
# run NAME EVENTS...: one headless run of the events (one per argument) on the sample object;
# NAME.stats holds its --stats line, NAME.png its last picture.
run() {
  local name="$1"; shift
  printf '%s\n' "$@" 'wait 1' > "$name.txt"
  "$BIN" --headless --seed 1 --script "$name.txt" --stats --shot "$name.png" "$SRC/data/sample.3ds" > "$name.stats" \
    || fail "run $name: $(cat "$name.stats")"
}
counts() { sed -n 's/^vertices=\([0-9]*\) triangles=\([0-9]*\) .*/\1 \2/p' "$1.stats"; }
vertices() { counts "$1" | cut -d' ' -f1; }
# same_render A B: the render areas of the two pictures are identical.
same_render() {
  convert "$1.png" -crop 1520x980+0+30 +repage a.png
  convert "$2.png" -crop 1520x980+0+30 +repage b.png
  local diff
  diff=$(compare -metric AE a.png b.png null: 2>&1) || true
  [ "$diff" = "0" ]
}
F2='key F2'; B='key B'
NEXTM=('move 1800 130' 'down 1800 130' 'up 1800 130')   # "NextM edit": column 2, row 6 of the panel

# Each "cur object" state in turn, from "file" round to "file".
run file
expected=("76 52" "4 4" "288 528" "264 456" "288 504")
presses=()
for i in 0 1 2 3 4; do
  presses+=("$F2")
  run "object$i" 'key F11' "${presses[@]}"
  [ "$(counts "object$i")" = "${expected[$i]}" ] || fail "cur object press $((i + 1)): $(cat "object$i.stats")"
done
run round 'key F11' "${presses[@]}" "$F2"
[ "$(counts round)" = "$(counts file)" ] || fail "the round did not come back to the file: $(cat round.stats)"
run still 'key F11'
same_render still round || fail "a full round of cur object changed the picture (zoom)"

# The tea set after the pipe; "off" brings the pipe back at the zoom it had.
pipe=("$F2" "$F2" "$F2" "$F2")
run pot 'key F11' "${pipe[@]}" "$B"
run cup 'key F11' "${pipe[@]}" "$B" "$B"
run spoon 'key F11' "${pipe[@]}" "$B" "$B" "$B"
run potAgain 'key F11' "${pipe[@]}" "$B" "$B" "$B" "$B" "$B"
run pipeAgain 'key F11' "${pipe[@]}" "$B" "$B" "$B" "$B"
run pipe 'key F11' "${pipe[@]}"
for set in "pot 2592 4096" "cup 2106 3328" "spoon 1296 2048"; do
  read -r name before triangles <<< "$set"
  read -r v t <<< "$(counts "$name")"
  [ "$t" = "$triangles" ] && [ "$v" -lt "$before" ] && [ "$v" -gt $((before / 2)) ] \
    || fail "$name: $v vertices (welded from $before), $t triangles"
done
[ "$(counts potAgain)" = "$(counts pot)" ] || fail "pot, cup, spoo, off, pot: $(cat potAgain.stats)"
[ "$(counts pipeAgain)" = "264 456" ] || fail "bezier sr. off did not rebuild the pipe"
same_render pipe pipeAgain || fail "bezier sr. off changed the pipe's picture (zoom)"
# "set ap tol": "3" (A once from "2") welds fewer seams than "1" (A six times).
run tol3 'key A' "$B"
run tol1 'key A' 'key A' 'key A' 'key A' 'key A' 'key A' "$B"
[ "$(vertices tol3)" -gt "$(vertices tol1)" ] || fail "tolerance 3: $(vertices tol3), tolerance 1: $(vertices tol1)"

# "cur.segm.": with the file only its own state moves; with "r.s." a drag tilts the other segment.
run segmentFile 'key F9'
[ "$(cat segmentFile.stats)" = "$(cat file.stats)" ] || fail "cur.segm. changed the file object"
revolved=("$F2" "$F2" "$F2")
tilt=('down 700 500' 'move 740 160' 'up 740 160')
run tilt0 "${revolved[@]}" "${tilt[@]}"
run tilt1 "${revolved[@]}" 'key F9' "${tilt[@]}"
run tilt1Back "${revolved[@]}" 'key F9' "${tilt[@]}" 'key F9'
[ "$(cat tilt0.stats)" != "$(cat tilt1.stats)" ] || fail "the tilt went to the same segment after cur.segm."
[ "$(cat tilt1Back.stats)" = "$(cat tilt1.stats)" ] || fail "cur.segm. itself changed the tilted object"

# "NextM edit" on and off each draw the next-model editor, although the file object shows no editor.
[ "$(pixel file.png $((EX + 200)) $((EY + 300)))" != 1F1F1F ] || fail "editor shown for the file object"
run nextOn "${NEXTM[@]}"
run nextOff "${NEXTM[@]}" "${NEXTM[@]}"
for name in nextOn nextOff; do
  [ "$(pixel $name.png $((EX + 200)) $((EY + 300)))" = 1F1F1F ] || fail "$name: no editor background"
  [ "$(pixel $name.png $((EX + 197)) $((EY + 200)))" = 00FFFF ] || fail "$name: no position handle"
  [ "$(pixel $name.png $((EX + 2)) $((EY + 200)))" = FF00FF ] || fail "$name: no depth slider"
  [ "$(pixel $name.png $((EX + 387)) $((EY + 200)))" = FFFF00 ] || fail "$name: no scale slider"
done
# The position handle pulled out past the editor's left edge stays at the left edge.
run nextDrag "${NEXTM[@]}" "down $((EX + 197)) $((EY + 200))" "move $((EX - 50)) $((EY + 250))" \
  "up $((EX - 50)) $((EY + 250))"
[ "$(pixel nextDrag.png $((EX + 2)) $((EY + 250)))" = 00FFFF ] || fail "handle not at the left edge"
[ "$(pixel nextDrag.png $((EX + 392)) $((EY + 250)))" = 1F1F1F ] || fail "handle wrapped to the right edge"
exit 0
