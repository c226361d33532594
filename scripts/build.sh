#!/usr/bin/env bash
# Builds the page (when present) and the C++ targets into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -x scripts/build-ui.sh ]]; then
  scripts/build-ui.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
