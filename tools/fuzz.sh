#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs one on
# its seed corpus for SECONDS seconds. A finding ends with status 1 and the reproducer printed in hex.
# Usage: tools/fuzz.sh TARGET SECONDS      TARGET: object-load, merge, raw-texture, import-object, image-load, script-parse, script-run
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?target}"
seconds="${2:?seconds}"
corpus="$PWD/tests/fuzz/corpus/$target"   # absolute: the targets work in a folder of their own
[ -d "$corpus" ] || { echo "fuzz.sh: no target $target (see tests/fuzz/corpus/)" >&2; exit 2; }
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENAR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "fuzz-$target" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
# New inputs go to the scratch corpus; the repository's seeds are only read.
status=0
ASAN_OPTIONS=detect_leaks=0 "$PWD/build-fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$corpus" >"$work/log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|new_units_added)|DONE|cov:' "$work/log" | tail -4 || true
if [ "$status" -ne 0 ]; then
  tail -40 "$work/log"
  for f in "$work"/artifacts/*; do
    [ -f "$f" ] || continue
    echo "reproducer $(basename "$f") ($(stat -c %s "$f") bytes):"
    od -An -tx1 -v "$f"
  done
  exit 1
fi
