# The mesh operations through their keys and the panel: "do triang." (T), "do displ." (D),
# "rm unu ver" (H) and "Rm red ver" (a click on the panel) each change the counts and the bounding
# box of --stats as they should, and a save after them loads back with the same counts.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
# Panel button "Rm red ver" (column 3, row 8) on a 1920 x 1080 screen: the panel starts at x = 1520.
REMOVE_REDUNDANT='down 1820 150\nup 1820 150\nwait 1\n'
steps=('key F11\nwait 1\n' 'key T\nwait 1\n' 'key D\nwait 1\n' 'key H\nwait 1\n' "key A\n$REMOVE_REDUNDANT" 'key F8\nwait 1\n')
script=""
for i in "${!steps[@]}"; do
  script+="${steps[$i]}"
  printf "$script" > "step$i.txt"
  "$BIN" --headless --screen 1920x1080 --seed 1 --script "step$i.txt" --stats "$SRC/data/sample.3ds" > "stats$i.txt" ||
    fail "run of step $i"
done
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "stats$2.txt"; }
# Stopped sample: 2520 vertices, 5040 triangles, 7560 edges.
[ "$(field vertices 0) $(field triangles 0) $(field edges 0)" = "2520 5040 7560" ] || fail "start: $(cat stats0.txt)"
# T: the whole closed object lies in the area: every triangle splits in four and every edge gets
# one midpoint (2520 + 7560 vertices); each edge becomes two and each triangle adds three.
[ "$(field vertices 1) $(field triangles 1) $(field edges 1)" = "10080 20160 30240" ] || fail "T: $(cat stats1.txt)"
# D: same counts, the relief changes the shape (the refit keeps the longest axis at about 1).
[ "$(field vertices 2) $(field triangles 2)" = "10080 20160" ] || fail "D counts: $(cat stats2.txt)"
[ "$(field bbox 2)" != "$(field bbox 1)" ] || fail "D did not move the vertices"
# H: every vertex is used, so the counts stay; PrepareMesh runs again.
[ "$(field vertices 3) $(field triangles 3) $(field edges 3)" = "10080 20160 30240" ] || fail "H: $(cat stats3.txt)"
# "Rm red ver" at "set ap tol" "3" (0.009): a few close vertices merge, the triangles stay, no refit.
v4=$(field vertices 4)
[ "$v4" -lt 10080 ] && [ "$v4" -gt 9000 ] || fail "Rm red ver: $(cat stats4.txt)"
[ "$(field triangles 4)" = 20160 ] || fail "Rm red ver triangles: $(cat stats4.txt)"
[ "$(field edges 4)" -lt 30240 ] || fail "Rm red ver edges: $(cat stats4.txt)"
[ "$(field bbox 4)" = "$(field bbox 3)" ] || fail "Rm red ver refitted: $(cat stats4.txt)"
# The save writes the cleaned object; both files load back with its counts.
[ -s object.asc ] && [ -s object.3ds ] || fail "files missing"
want="vertices=$v4 triangles=20160 edges=$(field edges 4)"
for file in object.3ds object.asc; do
  got=$("$BIN" --headless --frames 1 --stats "$file" | sed 's/ bbox=.*//')
  [ "$got" = "$want" ] || fail "$file read back: $got, want $want"
done
exit 0
