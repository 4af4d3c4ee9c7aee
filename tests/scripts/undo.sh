# Ctrl+Z and Ctrl+Y undo and redo a replacing load (N) and a merge (M); a refused file leaves no step.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
python3 "$SRC/tools/make_sphere.py" sphere.3ds >/dev/null || fail "sphere"
printf 'not an object' > junk.3ds
counts() { sed 's/ bbox=.*//' "$1"; }
run() {  # run NAME SCRIPT-LINES...
  local name="$1"; shift
  printf '%s\n' "$@" > "$name.txt"
  "$BIN" --headless --script "$name.txt" --stats "$SRC/data/sample.3ds" > "$name.out" || fail "$name run"
}
sample="vertices=2520 triangles=5040 edges=7560"
run replace "open $WORK/sphere.3ds" "key N" "wait 1"
sphere="$(counts replace.out)"
[ "$sphere" != "$sample" ] || fail "N did not replace the object"
run undo "open $WORK/sphere.3ds" "key N" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(counts undo.out)" = "$sample" ] || fail "undo of N: $(counts undo.out)"
run redo "open $WORK/sphere.3ds" "key N" "wait 1" "key Ctrl+Z" "wait 1" "key Ctrl+Y" "wait 1"
[ "$(counts redo.out)" = "$sphere" ] || fail "redo of N: $(counts redo.out)"
run merged "open $SRC/data/sample.3ds" "key M" "wait 1"
[ "$(counts merged.out)" != "$sample" ] || fail "M did not merge"
run merge "open $SRC/data/sample.3ds" "key M" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(counts merge.out)" = "$sample" ] || fail "undo of M: $(counts merge.out)"
# The refused file makes no step, so the one undo goes back past the sphere to the sample.
run refused "open $WORK/sphere.3ds" "key N" "wait 1" "open $WORK/junk.3ds" "key N" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(counts refused.out)" = "$sample" ] || fail "refused load left a step: $(counts refused.out)"
# A dropped object is one step too.
run dropped "drop $WORK/sphere.3ds" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(counts dropped.out)" = "$sample" ] || fail "undo of a drop: $(counts dropped.out)"
# The mesh operations: T changes the counts, D the positions (the whole stats line, bounding box
# included, comes back); a redo gives the operation's result again.
run plain "wait 1"
full() { cat "$1"; }
run triangulated "key T" "wait 1"
[ "$(counts triangulated.out)" != "$sample" ] || fail "T did not triangulate"
run undoT "key T" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(full undoT.out)" = "$(full plain.out)" ] || fail "undo of T: $(full undoT.out)"
run redoT "key T" "wait 1" "key Ctrl+Z" "wait 1" "key Ctrl+Y" "wait 1"
[ "$(full redoT.out)" = "$(full triangulated.out)" ] || fail "redo of T: $(full redoT.out)"
run displaced "key D" "wait 1"
[ "$(full displaced.out)" != "$(full plain.out)" ] || fail "D did not move the vertices"
run undoD "key T" "wait 1" "key D" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(full undoD.out)" = "$(full triangulated.out)" ] || fail "undo of D after T: $(full undoD.out)"
run undoTD "key T" "wait 1" "key D" "wait 1" "key Ctrl+Z" "wait 1" "key Ctrl+Z" "wait 1"
[ "$(full undoTD.out)" = "$(full plain.out)" ] || fail "undo of D and T: $(full undoTD.out)"
exit 0
