#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suites (with the tests of
# the real window and the C++ format check), the page's lint, format check
# and tests, a short run of every fuzz target, and the C++ suites again
# under AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer.
# Every part runs even when an earlier one failed; the run fails if any did.
# The quick check for daily work is scripts/check.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
scripts/build.sh

failed=()
ctest --test-dir build --output-on-failure -j"$(nproc)" || failed+=("C++ tests")
if [[ -f ui/package.json ]]; then
  (cd ui && npm run --silent lint) || failed+=("page lint")
  (cd ui && npm run --silent format:check) || failed+=("page format")
  (cd ui && npm test) || failed+=("page tests")
fi
scripts/fuzz.sh 10 || failed+=("fuzzing")
scripts/test-sanitizers.sh || failed+=("sanitizers")

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all tests passed"
