#!/usr/bin/env bash
# Installs what is missing, builds, and starts lumenar in its window on the bundled sample object.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target lumenar
exec ./build/lumenar data/sample.3ds "$@"
