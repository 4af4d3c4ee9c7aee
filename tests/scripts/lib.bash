# Helpers shared by the shell-level tests: $1 is the lumenar binary, $2 the source tree.
set -u
BIN="$1"
SRC="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Width and height of a PNG from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{printf "%d %d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
# Starts Xvfb on a free display and waits for it; sets DISPLAY and XVFB_PID. Exits 77 (skip) when
# the X tools are missing.
start_xvfb() {
  for tool in Xvfb xdotool "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
  done
  # Xvfb picks a display nobody holds (its lock file is taken atomically) and writes its number
  # to descriptor 3: tests running side by side never share one server. -noreset: by default the
  # server resets when its last client leaves (xdotool's probe below), and a program connecting
  # during that reset finds no display.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT
  for _ in $(seq 200); do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$(head -1 "$WORK/display" | tr -dc 0-9)"
      xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    fi
    kill -0 $XVFB_PID 2>/dev/null || break
    sleep 0.1
  done
  fail "Xvfb did not start"
}
# Starts lumenar in its window on the sample object, or on OBJECT with the environment changed by
# the NAME=VALUE words after it; sets APP_PID and WIN (the window id).
start_window() {
  local object="${1:-$SRC/data/sample.3ds}"
  env "${@:2}" "$BIN" "$object" >"$WORK/log" 2>&1 &
  APP_PID=$!
  WIN=""
  # Generous: a sanitizer build on a busy machine may take many seconds to open its window.
  for _ in $(seq 300); do
    WIN=$(xdotool search --name '^Lumenar SSE3$' 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || { kill $APP_PID; fail "no window named 'Lumenar SSE3': $(cat "$WORK/log")"; }
  sleep 0.5
}
# Sends Esc and checks that the program ends with status 0.
quit_window() {
  xdotool key --window "$WIN" Escape
  for _ in $(seq 300); do kill -0 $APP_PID 2>/dev/null || break; sleep 0.1; done
  kill -0 $APP_PID 2>/dev/null && { kill $APP_PID; fail "Esc did not quit"; }
  wait $APP_PID || fail "exit status $?"
}
# region_same GEOMETRY A B: the region (WxH+X+Y) is identical in both pictures.
region_same() {
  convert "$2" -crop "$1" +repage "$WORK/region-a.png"
  convert "$3" -crop "$1" +repage "$WORK/region-b.png"
  [ "$(compare -metric AE "$WORK/region-a.png" "$WORK/region-b.png" null: 2>&1)" = "0" ]
}
# A loaded machine may take a while to show an event's effect: try again until it holds (10 s).
eventually() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }
# window_region_is GEOMETRY PICTURE: a fresh import of the screen shows PICTURE in the region.
window_region_is() { import -window root "$WORK/now.png" && region_same "$1" "$WORK/now.png" "$2"; }
