# Key O writes object.obj, object.ply and object.stl beside the files of F8 ("save obj."), from the
# same positions: each opens with the counts, bounds and picture of the object.3ds saved with them.
# A file that cannot be replaced fails alone, is reported, and the program goes on.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
printf 'key F11\nkey O\nwait 1\nkey F8\nwait 1\n' > save.txt
"$BIN" --headless --script save.txt "$SRC/data/sample.3ds" 2> err.txt || fail "save run"
grep -qx 'Saved object.obj .ply .stl' err.txt || fail "outcome line: $(cat err.txt)"
for f in object.obj object.ply object.stl object.3ds; do [ -s "$f" ] || fail "$f missing"; done
ls | grep -q '\.part$' && fail "temporary files left behind"
head -1 object.ply | grep -qx ply || fail "PLY header"
[ "$(stat -c %s object.stl)" = $((84 + 50 * 5040)) ] || fail "STL size $(stat -c %s object.stl)"
# Opened, each shows what object.3ds shows (same stats line, same picture).
printf 'key F11\nwait 1\n' > look.txt
"$BIN" --headless --script look.txt --stats --shot want.png object.3ds > want.txt || fail "open object.3ds"
grep -q '^vertices=2520 triangles=5040 ' want.txt || fail "object.3ds: $(cat want.txt)"
for f in object.obj object.ply object.stl; do
  "$BIN" --headless --script look.txt --stats --shot got.png "$f" > got.txt || fail "open $f"
  cmp -s want.txt got.txt || fail "$f stats: $(cat got.txt) against $(cat want.txt)"
  cmp -s want.png got.png || fail "$f shows another picture"
done
# One file blocked by a folder of its name: the other two are written and the outcome says which.
mkdir blocked && cd blocked && mkdir object.ply
"$BIN" --headless --script ../save.txt "$SRC/data/sample.3ds" 2> err.txt || fail "a failed save must not end the program"
grep -qx 'Saved object.obj .stl; .ply failed' err.txt || fail "partial outcome: $(cat err.txt)"
[ -s object.obj ] && [ -s object.stl ] && [ -d object.ply ] || fail "the other files are still written"
ls | grep -q '\.part$' && fail "temporary file left behind"
exit 0
