#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENAR_SANITIZE=ON -DLUMENAR_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 1200)
# A short run of every fuzz target on its seeds (clang's libFuzzer); a finding fails the run.
for target in object-load merge raw-texture import-object image-load script-parse script-run; do
  echo "fuzzing $target for ${LUMENAR_FUZZ_SECONDS:-45} s"
  bash tools/fuzz.sh "$target" "${LUMENAR_FUZZ_SECONDS:-45}"
done
echo "all tests passed (normal and sanitizer builds, fuzz smoke)"
