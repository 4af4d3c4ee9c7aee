# A headless run on the sample object: exit status, counts and the client-area PNG.
source "$(dirname "$0")/lib.bash" "$@"
out=$("$BIN" --headless --screen 1920x1080 --frames 2 --shot "$WORK/out.png" --stats "$SRC/data/sample.3ds") || fail "exit status $?"
echo "$out" | grep -q '^vertices=2520 triangles=5040 edges=7560 bbox=' || fail "stats: $out"
[ "$(png_size "$WORK/out.png")" = "1920 1110" ] || fail "png size $(png_size "$WORK/out.png")"
# A display of 1366 x 768 gives a client area of 1366 x 798.
"$BIN" --headless --screen 1366x768 --frames 1 --shot "$WORK/small.png" "$SRC/data/sample.3ds" || fail "1366x768"
[ "$(png_size "$WORK/small.png")" = "1366 798" ] || fail "small png size"
# The smallest display works; one below it is a usage error.
"$BIN" --headless --screen 404x104 --frames 2 "$SRC/data/sample.3ds" || fail "404x104"
# A picture that cannot be written fails the run with a message.
status=0
err=$("$BIN" --headless --frames 1 --shot "$WORK/no/such/dir/out.png" "$SRC/data/sample.3ds" 2>&1) || status=$?
[ "$status" = 1 ] || fail "unwritable shot: status $status"
echo "$err" | grep -q "cannot write" || fail "unwritable shot: message '$err'"
exit 0
