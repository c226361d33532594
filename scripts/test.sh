#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suites (with the tests of
# the real window and the C++ format check), the page's lint, format check
# and tests, a short run of every fuzz target, and the C++ suites again
# under AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer.
# Every part runs even when an earlier one failed; the run fails if any did.
# The quick check for daily work is scripts/check.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# Notes how long each part took, for the summary at the end.
timings=()
timed() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  timings+=("$name $((SECONDS - started)) s")
  return "$status"
}

timed setup scripts/setup-deps.sh
timed build scripts/build.sh

failed=()
timed "C++ tests" ctest --test-dir build --output-on-failure -j"$(nproc)" || failed+=("C++ tests")
if [[ -f ui/package.json ]]; then
  (cd ui && npm run --silent lint) || failed+=("page lint")
  (cd ui && npm run --silent format:check) || failed+=("page format")
  timed "page tests" npm --prefix ui test || failed+=("page tests")
fi
timed fuzzing scripts/fuzz.sh 10 || failed+=("fuzzing")
timed sanitizers scripts/test-sanitizers.sh || failed+=("sanitizers")
echo "time taken: ${timings[*]/%/;} total $SECONDS s"

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all tests passed"
