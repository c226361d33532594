#!/usr/bin/env bash
# The quick check for daily work (a few minutes): builds with warnings as
# errors, runs the C++ tests but the slow window, packaging and
# reliability ones, checks the C++ formatting, and runs the page's lint and
# tests. No dependency installs, no sanitizer builds, no fuzzing: the full
# run is scripts/test.sh. Every part runs even when an earlier one failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh

failed=()
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE '^(e2e|packaging|reliability)$' ||
  failed+=("C++ tests and format")
if [[ -f ui/package.json ]]; then
  (cd ui && npm run --silent lint) || failed+=("page lint")
  (cd ui && npm test) || failed+=("page tests")
fi

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "quick check passed"
