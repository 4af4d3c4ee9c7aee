# The same script with the same seed gives the same picture, byte for byte.
source "$(dirname "$0")/lib.bash" "$@"
{ for i in 1 2 3 4 5 6 7; do echo "key Space"; done; echo "wait 3"; } > "$WORK/mode2.txt"
for run in 1 2; do
  "$BIN" --headless --seed 1234 --script "$WORK/mode2.txt" --shot "$WORK/run$run.png" "$SRC/data/sample.3ds" || fail "run $run"
done
cmp -s "$WORK/run1.png" "$WORK/run2.png" || fail "pictures differ"
exit 0
