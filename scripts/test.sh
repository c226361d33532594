#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suites, the page's tests
# and the end-to-end tests in the real window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
scripts/build.sh

ctest --test-dir build --output-on-failure -j"$(nproc)"
if [[ -f ui/package.json ]]; then
  (cd ui && npm test)
fi
