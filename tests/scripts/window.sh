# The SDL window under Xvfb: its caption, and Esc quits.
source "$(dirname "$0")/lib.sh" "$@"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
export DISPLAY="$display"
for i in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
"$BIN" "$SRC/data/sample.3ds" >"$WORK/log" 2>&1 &
app=$!
win=""
for i in $(seq 100); do win=$(xdotool search --name '^Lumenar SSE3$' 2>/dev/null | head -1); [ -n "$win" ] && break; sleep 0.1; done
[ -n "$win" ] || { kill $app; fail "no window named 'Lumenar SSE3': $(cat "$WORK/log")"; }
sleep 0.5
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" Escape
for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
kill -0 $app 2>/dev/null && { kill $app; fail "Esc did not quit"; }
wait $app || fail "exit status $?"
exit 0
