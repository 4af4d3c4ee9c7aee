# Exit statuses of the command line: usage errors, unreadable objects, a cancelled first dialog,
# --export.
source "$(dirname "$0")/lib.bash" "$@"
expect() {  # expect STATUS PATTERN-ON-STDERR ARGS...
  local want="$1" pattern="$2"; shift 2
  "$BIN" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
  local got=$?
  [ "$got" = "$want" ] || fail "lumenar $* exited $got, wanted $want: $(cat "$WORK/stderr")"
  [ -z "$pattern" ] || grep -q "$pattern" "$WORK/stderr" || fail "lumenar $*: stderr lacks '$pattern': $(cat "$WORK/stderr")"
}
expect 2 "unknown option" --bogus
expect 2 "404x104" --headless --screen 403x104 "$SRC/data/sample.3ds"
expect 2 "404x104" --headless --screen 404x103 "$SRC/data/sample.3ds"
expect 2 "WxH" --headless --screen 12 "$SRC/data/sample.3ds"
expect 2 "16384x16384" --headless --screen 100000x100000 "$SRC/data/sample.3ds"
expect 2 "" --headless --frames 0 "$SRC/data/sample.3ds"
expect 2 "0 to 64" --headless --threads 65 "$SRC/data/sample.3ds"
expect 2 "0 to 64" --headless --threads x "$SRC/data/sample.3ds"
expect 0 "" --headless --threads 0 --frames 3 "$SRC/data/sample.3ds"
printf 'key F\nwiggle 3\n' > "$WORK/bad.txt"
expect 2 "bad.txt:2" --headless --script "$WORK/bad.txt" "$SRC/data/sample.3ds"
printf 'not an object at all' > "$WORK/junk.3ds"
expect 1 "Not an 3d object file or read error." --headless "$WORK/junk.3ds"
expect 1 "Not an 3d object file or read error." --headless "$WORK/missing.3ds"
printf 'cancel\n' > "$WORK/cancel.txt"
expect 0 "" --headless --script "$WORK/cancel.txt"
# Without an object and without a script answer the first dialog is cancelled.
expect 0 "no object file" --headless
printf 'open %s\n' "$SRC/data/sample.3ds" > "$WORK/open.txt"
"$BIN" --headless --script "$WORK/open.txt" --stats > "$WORK/stdout" || fail "open by script"
grep -q '^vertices=2520 ' "$WORK/stdout" || fail "dialog answer not used"
expect 0 "" --help
# --export: usage errors (2), a refused object or a write that fails (1), nothing left behind.
expect 2 "writes .obj, .ply, .stl or .glb" --export "$WORK/out.gltf" "$SRC/data/sample.3ds"
expect 2 "writes .obj, .ply, .stl or .glb" --export "$WORK/out" "$SRC/data/sample.3ds"
expect 2 "needs an object file" --export "$WORK/out.obj"
expect 2 "needs a file" --export
expect 2 "only one --export" --export "$WORK/a.obj" --export "$WORK/b.obj" "$SRC/data/sample.3ds"
expect 2 "runs no frames" --export "$WORK/out.obj" --frames 3 "$SRC/data/sample.3ds"
expect 1 "junk.3ds: Not an 3d object file or read error." --export "$WORK/out.obj" "$WORK/junk.3ds"
expect 1 "Not an 3d object file or read error." --export "$WORK/out.stl" "$WORK/missing.obj"
[ ! -e "$WORK/out.obj" ] && [ ! -e "$WORK/out.stl" ] || fail "a refused export wrote a file"
mkdir "$WORK/out.ply"
expect 1 "cannot write" --export "$WORK/out.ply" "$SRC/data/sample.3ds"
expect 1 "cannot write" --export "$WORK/no/such/folder/out.obj" "$SRC/data/sample.3ds"
[ -z "$(ls "$WORK/out.ply")" ] && [ ! -e "$WORK/out.ply.part" ] || fail "a failed export left a file"
expect 0 "" --export "$WORK/Out.Obj" "$SRC/data/sample.3ds"
[ -z "$(cat "$WORK/stdout" "$WORK/stderr")" ] || fail "an export says something: $(cat "$WORK/stdout" "$WORK/stderr")"
grep -c '^v ' "$WORK/Out.Obj" | grep -qx 2520 || fail "exported OBJ vertex lines"
grep -c '^f ' "$WORK/Out.Obj" | grep -qx 5040 || fail "exported OBJ face lines"
# No display and no driver chosen: one line naming --headless and status 2 at once, not an unseen
# window running until a signal ends it.
timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$BIN" "$SRC/data/sample.3ds" >"$WORK/stdout" 2>"$WORK/stderr"
got=$?
[ "$got" = 2 ] || fail "without a display lumenar exited $got, wanted 2 (124: still running after 10 s): $(cat "$WORK/stderr")"
[ "$(wc -l < "$WORK/stderr")" = 1 ] && grep -q -- "--headless" "$WORK/stderr" || fail "no-display line: $(cat "$WORK/stderr")"
exit 0
