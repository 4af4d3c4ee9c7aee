#!/usr/bin/env bash
# Installs what is missing, builds, and starts lumenar in its window: on the object file given (or with
# the options given), else on the bundled sample object. Needs a display (X11 or Wayland).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target lumenar
# The sample is opened only when no object file is among the arguments (options with a value skip it).
skip=0
for arg in "$@"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$arg" in
    --screen|--frames|--script|--shot|--seed|--threads|--export) skip=1 ;;
    -*) ;;
    *) exec ./build/lumenar "$@" ;;
  esac
done
exec ./build/lumenar "$@" data/sample.3ds
