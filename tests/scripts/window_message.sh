# A plain X server with no message system for SDL and no zenity: the unreadable first object's
# message is held in the window's mode-name strip (and is on stderr) until a key, then status 1.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import convert
mkdir "$WORK/bin"                          # a PATH without zenity
printf 'not an object at all' > "$WORK/junk.3ds"
PATH="$WORK/bin" "$BIN" "$WORK/junk.3ds" >"$WORK/log" 2>&1 &
APP_PID=$!
WIN=""
for _ in $(seq 100); do
  WIN=$(xdotool search --name '^Lumenar SSE3$' 2>/dev/null | head -1)
  [ -n "$WIN" ] && break
  sleep 0.1
done
[ -n "$WIN" ] || { kill $APP_PID; fail "no window: $(cat "$WORK/log")"; }
sleep 0.5
kill -0 $APP_PID 2>/dev/null || fail "the program ended without holding the message: $(cat "$WORK/log")"
grep -qx "Not an 3d object file or read error." "$WORK/log" || fail "stderr: $(cat "$WORK/log")"
# The strip shows black ink on white cells from (10, 10); headless the same text is drawn the same way.
import -window root "$WORK/screen.png"
convert "$WORK/screen.png" -crop 8x16+10+10 +repage -format '%[fx:minima.r*255] %[fx:maxima.r*255]' info: > "$WORK/ink"
[ "$(cat "$WORK/ink")" = "0 255" ] || fail "no text in the strip: $(cat "$WORK/ink")"
xdotool key --window "$WIN" Escape
for _ in $(seq 100); do kill -0 $APP_PID 2>/dev/null || break; sleep 0.1; done
kill -0 $APP_PID 2>/dev/null && { kill $APP_PID; fail "a key did not end the held message"; }
wait $APP_PID
status=$?
[ "$status" = 1 ] || fail "exit status $status, wanted 1"
exit 0
