# A plain X server with no message system for SDL and no zenity: the unreadable first object's
# message is held in the window's mode-name strip (and is on stderr) until a key, then status 1.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb import convert
mkdir "$WORK/bin"                          # a PATH without zenity
printf 'not an object at all' > "$WORK/junk.3ds"
start_window "$WORK/junk.3ds" PATH="$WORK/bin"
kill -0 $APP_PID 2>/dev/null || fail "the program ended without holding the message: $(cat "$WORK/log")"
eventually grep -qx "Not an 3d object file or read error." "$WORK/log" || fail "stderr: $(cat "$WORK/log")"
# The strip's first cell holds black ink on white: the text is drawn from (10, 10).
strip_has_text() {
  import -window root "$WORK/screen.png" &&
    [ "$(convert "$WORK/screen.png" -crop 8x16+10+10 +repage -format '%[fx:minima.r*255] %[fx:maxima.r*255]' info:)" = "0 255" ]
}
eventually strip_has_text || fail "no text in the strip"
xdotool key --window "$WIN" Escape
for _ in $(seq 300); do kill -0 $APP_PID 2>/dev/null || break; sleep 0.1; done
kill -0 $APP_PID 2>/dev/null && { kill $APP_PID; fail "a key did not end the held message"; }
wait $APP_PID
status=$?
[ "$status" = 1 ] || fail "exit status $status, wanted 1"
exit 0
