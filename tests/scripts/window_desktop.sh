# End to end in a real window under Xvfb: F10 and PrintScreen write screenshots into the current
# directory and say so in the mode-name strip; '?' (Shift+/) shows the help overlay, exactly as a
# headless run draws it, and hides it again.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import compare convert
cd "$WORK"
# What a headless run draws for the same keys: the strip line's start ("wrote lumenar-") and the help overlay.
mkdir "$WORK/headless"
printf 'key F10\nwait 1\nshot %s\nkey ?\nwait 1\n' "$WORK/expected-f10.png" > "$WORK/events.txt"
(cd "$WORK/headless" && "$BIN" --headless --screen 1280x800 --script "$WORK/events.txt" \
  --shot "$WORK/expected-help.png" "$SRC/data/sample.3ds" 2>/dev/null) || fail "headless run"

shots() { ls "$WORK" | grep -cE '^lumenar-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$'; }
shots_are() { [ "$(shots)" = "$1" ]; }
window_region_is_not() { import -window root "$WORK/now.png" && ! region_same "$1" "$WORK/now.png" "$2"; }

start_window
import -window root "$WORK/before.png"
region_same 112x16+314+10 "$WORK/before.png" "$WORK/expected-f10.png" && fail "the strip line is there before F10"
xdotool key --window "$WIN" F10
eventually shots_are 1 || fail "F10 wrote $(shots) screenshots: $(ls "$WORK")"
shot=$(ls "$WORK" | grep -E '^lumenar-.*\.png$')
[ "$(png_size "$WORK/$shot")" = "1280 830" ] || fail "screenshot size $(png_size "$WORK/$shot")"
eventually window_region_is 112x16+314+10 "$WORK/expected-f10.png" || fail "the strip line did not appear"
xdotool key --window "$WIN" Print
eventually shots_are 2 || fail "PrintScreen did not write a second screenshot: $(ls "$WORK")"
xdotool key --window "$WIN" question
eventually window_region_is 856x300+8+38 "$WORK/expected-help.png" || fail "the help overlay differs from the headless one"
xdotool key --window "$WIN" question
eventually window_region_is_not 856x300+8+38 "$WORK/expected-help.png" || fail "the help overlay did not go away"
quit_window
exit 0
