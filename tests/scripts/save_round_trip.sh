# "save obj." writes object.asc and object.3ds in the current directory; both load back at start-up
# with the counts of the saved object, and saving twice without motion gives identical files.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
printf 'key F11\nkey F8\nwait 1\n' > stop_and_save.txt
"$BIN" --headless --script stop_and_save.txt --stats "$SRC/data/sample.3ds" > stats.txt || fail "save run"
[ -s object.asc ] && [ -s object.3ds ] || fail "files missing"
[ ! -e object.asc.part ] && [ ! -e object.3ds.part ] || fail "temporary files left behind"
head -c 2 object.3ds | od -An -tx1 | grep -q '4d 4d' || fail "3DS magic"
size=$(stat -c %s object.3ds)
[ "$size" = $((41 + 12 * 2520 + 8 * 5040)) ] || fail "3DS size $size"
grep -q '^Tri-mesh, Vertices:  2520  Faces:  5040' object.asc || fail "ASC header"
counts() { "$BIN" --headless --frames 1 --stats "$1" | sed 's/ bbox=.*//'; }
want="vertices=2520 triangles=5040 edges=7560"
[ "$(counts object.3ds)" = "$want" ] || fail "3DS read back: $(counts object.3ds)"
[ "$(counts object.asc)" = "$want" ] || fail "ASC read back: $(counts object.asc)"
# With the spin stopped, a second save writes the same bytes.
cp object.asc first.asc; cp object.3ds first.3ds
printf 'key F11\nkey F8\nwait 1\nkey F8\nwait 1\n' > save_twice.txt
"$BIN" --headless --script save_twice.txt "$SRC/data/sample.3ds" || fail "second save run"
cmp -s object.asc first.asc || fail "ASC differs between saves"
cmp -s object.3ds first.3ds || fail "3DS differs between saves"
# A save that cannot replace the old file (a directory stands in its place) leaves no half file
# and is reported on stderr in headless runs; the program goes on.
mkdir blocked && cd blocked && mkdir object.asc
"$BIN" --headless --script ../stop_and_save.txt "$SRC/data/sample.3ds" 2> err.txt || fail "a failed save must not end the program"
grep -q "object.asc" err.txt || fail "failure not reported: $(cat err.txt)"
[ ! -e object.asc.part ] || fail "temporary file left behind"
[ -s object.3ds ] || fail "the 3DS file is still written"
exit 0
