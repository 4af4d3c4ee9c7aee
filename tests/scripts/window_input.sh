# End to end in a real window: under Xvfb, a key and a mouse click on a panel button sent with
# xdotool change the draw mode and a button state; a screenshot of the window shows the new mode
# name and state label exactly as a headless run of the same events draws them.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import compare convert
printf 'key Space\nmove 920 10\ndown 920 10\nup 920 10\nwait 1\n' > "$WORK/events.txt"
"$BIN" --headless --screen 1280x800 --script "$WORK/events.txt" --shot "$WORK/expected.png" "$SRC/data/sample.3ds" \
  || fail "headless run"
start_window
# Space: draw mode 16 -> 17. A click on "rotary" (panel at x = 1280 - 400): "y" -> "x".
xdotool key --window "$WIN" space
eventually window_region_is 288x16+10+10 "$WORK/expected.png" || fail "the mode name differs: Glass like rendering"
xdotool mousemove --window "$WIN" 920 10 click 1
eventually window_region_is 400x250+880+0 "$WORK/expected.png" || fail "the panel differs: rotary x"
cp "$WORK/now.png" "$WORK/screen.png"
quit_window

# And it is not the start-up picture: the name strip changed.
printf 'wait 1\n' > "$WORK/start.txt"
"$BIN" --headless --screen 1280x800 --script "$WORK/start.txt" --shot "$WORK/start.png" "$SRC/data/sample.3ds"
region_same 288x16+10+10 "$WORK/screen.png" "$WORK/start.png" && fail "the mode name did not change"
exit 0
