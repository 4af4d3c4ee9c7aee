# End to end in a real window (Xvfb, xdotool): with the spin stopped and "edit mesh." at "vert",
# the last vertex of the sample is dragged 25 pixels right and 15 down with the mouse. The object
# saved before and after shows that vertex moved by exactly that offset at the same depth and
# every other vertex unchanged, as in the headless script test of the same drag.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
cd "$WORK"
start_window
# Waits until the program has written object.asc (the window handles one message per frame).
saved() { for _ in $(seq 100); do [ -s object.asc ] && ! [ -e object.asc.part ] && return 0; sleep 0.1; done; return 1; }
xdotool key --window "$WIN" F11
sleep 0.3
xdotool key --window "$WIN" v
sleep 0.3
xdotool key --window "$WIN" F8
saved || { kill $APP_PID; fail "nothing saved: $(cat log)"; }
mv object.asc before.asc
vertex() { awk -v k="$2" '$1 == "Vertex" && $2 == k { print $5, $7, $9; exit }' "$1"; }
read -r x0 y0 z0 <<<"$(vertex before.asc 2519)"
# Render-area pixel to window point: presses read render x = client x - 1, the picture starts at row 30.
read -r px py <<<"$(awk -v x="$x0" -v y="$y0" 'BEGIN { printf "%d %d\n", int(x + 0.5) + 1, int(y + 0.5) + 30 }')"
xdotool mousemove --window "$WIN" "$px" "$py"
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mousemove --window "$WIN" $((px + 25)) $((py + 15))
sleep 0.3
xdotool mouseup 1
sleep 0.3
xdotool key --window "$WIN" F8
saved || { kill $APP_PID; fail "nothing saved after the drag"; }
quit_window
read -r x1 y1 z1 <<<"$(vertex object.asc 2519)"
awk -v a="$x0 $y0 $z0" -v b="$x1 $y1 $z1" 'BEGIN { split(a, p); split(b, q);
  d = (q[1] - p[1] - 25) ^ 2 + (q[2] - p[2] - 15) ^ 2 + (q[3] - p[3]) ^ 2; exit !(d < 1e-3) }' \
  || fail "vertex 2519 went from ($x0 $y0 $z0) to ($x1 $y1 $z1)"
changed=$(diff <(grep '^Vertex ' before.asc) <(grep '^Vertex ' object.asc) | grep -c '^>') || true
[ "$changed" = 1 ] || fail "$changed vertex lines changed"
exit 0
