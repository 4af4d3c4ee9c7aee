# Picking and dragging on the sample object, headless: in each "edit mesh." state the element
# whose handle is drawn last (the last vertex; the last triangle's centre; its closing edge) is
# dragged 25 pixels right and 15 down. The saved object (screen positions of the last frame) shows
# exactly its vertices moved by that offset at the same depth, and every other vertex unchanged.
source "$(dirname "$0")/lib.bash" "$@"
cd "$WORK"
run() {  # run SCRIPT: headless at 1024 x 700 (render area 624 x 600)
  "$BIN" --headless --screen 1024x700 --seed 1 --script "$1" "$SRC/data/sample.3ds" >/dev/null || fail "run $1"
}
# x y z of vertex K in an ASC file.
vertex() { awk -v k="$2" '$1 == "Vertex" && $2 == k { print $5, $7, $9; exit }' "$1"; }
# A B C of the last face.
last_face() { awk '$1 == "Face" && $3 == ":" { a = $5; b = $7; c = $9 } END { print a, b, c }' "$1"; }
# The client point of a render-area position: presses read render x = client x - 1.
client() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d\n", int(x + 0.5) + 1, int(y + 0.5) + 30 }'; }

for state in vert face edge; do
  presses=$(case $state in vert) echo 1;; face) echo 2;; edge) echo 3;; esac)
  prefix="key F11"; for _ in $(seq $presses); do prefix="$prefix
key V"; done
  printf '%s\nwait 2\nkey F8\nwait 1\n' "$prefix" > before.txt
  run before.txt
  mv object.asc before.asc
  read -r a b c <<<"$(last_face before.asc)"
  case $state in
    vert) moved="2519"; read -r ax ay _ <<<"$(vertex before.asc 2519)"; at=$(client "$ax" "$ay") ;;
    face) moved="$a $b $c"
          read -r x1 y1 _ <<<"$(vertex before.asc "$a")"; read -r x2 y2 _ <<<"$(vertex before.asc "$b")"
          read -r x3 y3 _ <<<"$(vertex before.asc "$c")"
          at=$(client "$(awk "BEGIN{print ($x1+$x2+$x3)/3}")" "$(awk "BEGIN{print ($y1+$y2+$y3)/3}")") ;;
    edge) moved="$c $a"   # the closing edge (C, A) of the last triangle is drawn last
          read -r x1 y1 _ <<<"$(vertex before.asc "$c")"; read -r x2 y2 _ <<<"$(vertex before.asc "$a")"
          at=$(client "$(awk "BEGIN{print ($x1+$x2)/2}")" "$(awk "BEGIN{print ($y1+$y2)/2}")") ;;
  esac
  read -r px py <<<"$at"
  printf '%s\nwait 2\ndown %d %d\nmove %d %d\nwait 1\nup %d %d\nwait 2\nkey F8\nwait 1\n' \
    "$prefix" "$px" "$py" $((px + 25)) $((py + 15)) $((px + 25)) $((py + 15)) > drag.txt
  run drag.txt
  [ -s object.asc ] || fail "$state: nothing saved"
  for k in $moved; do
    read -r x0 y0 z0 <<<"$(vertex before.asc "$k")"
    read -r x1 y1 z1 <<<"$(vertex object.asc "$k")"
    awk -v a="$x0 $y0 $z0" -v b="$x1 $y1 $z1" 'BEGIN { split(a, p); split(b, q);
      d = (q[1] - p[1] - 25) ^ 2 + (q[2] - p[2] - 15) ^ 2 + (q[3] - p[3]) ^ 2; exit !(d < 1e-3) }' \
      || fail "$state: vertex $k went from ($x0 $y0 $z0) to ($x1 $y1 $z1)"
  done
  # Every other vertex line is the same text as before.
  changed=$(diff <(grep '^Vertex ' before.asc) <(grep '^Vertex ' object.asc) | grep -c '^>') || true
  count=$(echo $moved | wc -w)
  [ "$changed" = "$count" ] || fail "$state: $changed vertex lines changed, expected $count"
done

# The same drag released on the mode-name strip leaves the object as it was.
printf 'key F11\nkey V\nwait 2\nkey F8\nwait 1\n' > before.txt
run before.txt
mv object.asc before.asc
read -r ax ay _ <<<"$(vertex before.asc 2519)"
read -r px py <<<"$(client "$ax" "$ay")"
printf 'key F11\nkey V\nwait 2\ndown %d %d\nmove %d %d\nwait 1\nup %d 10\nwait 2\nkey F8\nwait 1\n' \
  "$px" "$py" "$px" 20 "$px" > strip.txt
run strip.txt
cmp -s <(grep '^Vertex ' before.asc) <(grep '^Vertex ' object.asc) || fail "a release on the name strip moved the object"

# Ctrl+Z after a vertex drag gives the object back byte for byte; Ctrl+Y the dragged one again.
drag() { printf 'key F11\nkey V\nwait 2\ndown %d %d\nmove %d %d\nwait 1\nup %d %d\nwait 2\n' \
  "$px" "$py" $((px + 25)) $((py + 15)) $((px + 25)) $((py + 15)); }
{ drag; printf 'key F8\nwait 1\n'; } > dragged.txt
run dragged.txt
mv object.asc dragged.asc
cmp -s before.asc dragged.asc && fail "the vertex drag changed nothing"
{ drag; printf 'key Ctrl+Z\nwait 1\nkey F8\nwait 1\n'; } > undone.txt
run undone.txt
cmp -s before.asc object.asc || fail "undo of the vertex drag: $(diff before.asc object.asc | head -4)"
{ drag; printf 'key Ctrl+Z\nwait 1\nkey Ctrl+Y\nwait 1\nkey F8\nwait 1\n'; } > redone.txt
run redone.txt
cmp -s dragged.asc object.asc || fail "redo of the vertex drag: $(diff dragged.asc object.asc | head -4)"
exit 0
