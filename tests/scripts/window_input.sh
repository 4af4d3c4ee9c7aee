# End to end in a real window: under Xvfb, a key and a mouse click on a panel button sent with
# xdotool change the draw mode and a button state; a screenshot of the window shows the new mode
# name and state label exactly as a headless run of the same events draws them.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import compare convert
start_window
# Space: draw mode 16 -> 17. A click on "rotary" (panel at x = 1280 - 400): "y" -> "x".
xdotool key --window "$WIN" space
sleep 0.3
xdotool mousemove --window "$WIN" 920 10 click 1
sleep 0.5
import -window root "$WORK/screen.png"
quit_window

printf 'key Space\nmove 920 10\ndown 920 10\nup 920 10\nwait 1\n' > "$WORK/events.txt"
"$BIN" --headless --screen 1280x800 --script "$WORK/events.txt" --shot "$WORK/expected.png" "$SRC/data/sample.3ds" \
  || fail "headless run"
same() {  # same GEOMETRY: the region is identical in both pictures
  convert "$WORK/screen.png" -crop "$1" +repage "$WORK/a.png"
  convert "$WORK/expected.png" -crop "$1" +repage "$WORK/b.png"
  local diff
  diff=$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1) || true
  [ "$diff" = "0" ] || fail "region $1 differs in $diff pixels"
}
same 288x16+10+10      # the mode name: "Glass like rendering"
same 400x250+880+0     # the panel: "rotary" shows "x"
# And it is not the start-up picture: the name strip changed.
printf 'wait 1\n' > "$WORK/start.txt"
"$BIN" --headless --screen 1280x800 --script "$WORK/start.txt" --shot "$WORK/start.png" "$SRC/data/sample.3ds"
convert "$WORK/start.png" -crop 288x16+10+10 +repage "$WORK/c.png"
convert "$WORK/screen.png" -crop 288x16+10+10 +repage "$WORK/a.png"
diff=$(compare -metric AE "$WORK/a.png" "$WORK/c.png" null: 2>&1) || true
[ "$diff" != "0" ] || fail "the mode name did not change"
exit 0
