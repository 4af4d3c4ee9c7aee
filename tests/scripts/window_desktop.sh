# End to end in a real window under Xvfb: F10 and PrintScreen write screenshots into the current
# directory and say so in the mode-name strip; '?' (Shift+/) shows the help overlay, exactly as a
# headless run draws it, and hides it again.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import compare convert
cd "$WORK"
start_window
same() {  # same GEOMETRY A B: the region is identical in both pictures
  convert "$2" -crop "$1" +repage "$WORK/a.png"
  convert "$3" -crop "$1" +repage "$WORK/b.png"
  local diff
  diff=$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1) || true
  [ "$diff" = "0" ] || fail "region $1 of $2 and $3 differs in $diff pixels"
}
shots() { ls "$WORK" | grep -cE '^lumenar-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$'; }

import -window root "$WORK/before.png"
xdotool key --window "$WIN" F10
sleep 0.5
[ "$(shots)" = 1 ] || fail "F10 wrote $(shots) screenshots: $(ls "$WORK")"
shot=$(ls "$WORK" | grep -E '^lumenar-.*\.png$')
[ "$(png_size "$WORK/$shot")" = "1280 830" ] || fail "screenshot size $(png_size "$WORK/$shot")"
import -window root "$WORK/after-f10.png"
xdotool key --window "$WIN" Print
sleep 0.5
[ "$(shots)" = 2 ] || fail "PrintScreen did not write a second screenshot: $(ls "$WORK")"
xdotool key --window "$WIN" question
sleep 0.5
import -window root "$WORK/help.png"
xdotool key --window "$WIN" question
sleep 0.5
import -window root "$WORK/hidden.png"
quit_window

# The same keys headless: the strip line's start ("wrote lumenar-") and the help overlay.
mkdir "$WORK/headless"
printf 'key F10\nwait 1\nshot %s\nkey ?\nwait 1\n' "$WORK/expected-f10.png" > "$WORK/events.txt"
(cd "$WORK/headless" && "$BIN" --headless --screen 1280x800 --script "$WORK/events.txt" \
  --shot "$WORK/expected-help.png" "$SRC/data/sample.3ds" 2>/dev/null) || fail "headless run"
same 112x16+314+10 "$WORK/after-f10.png" "$WORK/expected-f10.png"
diff=$(compare -metric AE <(convert "$WORK/before.png" -crop 112x16+314+10 +repage png:-) \
  <(convert "$WORK/after-f10.png" -crop 112x16+314+10 +repage png:-) null: 2>&1) || true
[ "$diff" != "0" ] || fail "the strip line did not appear"
same 856x300+8+38 "$WORK/help.png" "$WORK/expected-help.png"
diff=$(compare -metric AE <(convert "$WORK/hidden.png" -crop 856x300+8+38 +repage png:-) \
  <(convert "$WORK/expected-help.png" -crop 856x300+8+38 +repage png:-) null: 2>&1) || true
[ "$diff" != "0" ] || fail "the help overlay did not go away"
exit 0
