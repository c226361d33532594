#!/usr/bin/env bash
# Builds the page (when present) and the C++ targets into build/, with
# compiler warnings as errors. Uses ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -x scripts/build-ui.sh ]]; then
  scripts/build-ui.sh
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBAY_WERROR=ON "${launcher[@]}"
cmake --build build
