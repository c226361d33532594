#!/usr/bin/env bash
# Every check of the project, in one list, in two sizes:
#   scripts/check.sh         the quick check for daily work (a few minutes):
#                            build with warnings as errors, the C++ tests
#                            but the slow window, packaging, Docker daemon
#                            and reliability ones, the C++ and page format checks, the
#                            page's lint and tests;
#   scripts/check.sh --full  all of that with every C++ test, then a short
#                            run of every fuzz target and the C++ suites
#                            under the sanitizers (scripts/test.sh runs
#                            this after installing the dependencies).
# A failed build stops the run; every other part runs even when an earlier
# one failed, and the run fails if any did. Prints each part's time.
set -euo pipefail
cd "$(dirname "$0")/.."

full=false
case ${1:-} in
  --full) full=true ;;
  "") ;;
  *) echo "usage: $0 [--full]" >&2; exit 2 ;;
esac

# The C++ tests left out of the quick check: slow, or needing a package build.
slow_labels='^(e2e|packaging|reliability|docker)$'

cpp_tests() {
  if $full; then
    ctest --preset dev -j"$(nproc)"
  else
    ctest --preset dev -j"$(nproc)" -LE "$slow_labels"
  fi
}
page() { (cd ui && npm run --silent "$@"); }

# name, then the command; the quick check runs the rows marked "quick".
parts=(
  "quick|C++ tests|cpp_tests"
  "quick|page lint|page lint"
  "quick|page format|page format:check"
  "quick|page tests|page test"
  "full|fuzzing|scripts/fuzz.sh 10"
  "full|sanitizers|scripts/test-sanitizers.sh"
)

timings=()
failed=()
started=$SECONDS
scripts/build.sh
timings+=("build $((SECONDS - started)) s")

for row in "${parts[@]}"; do
  IFS='|' read -r size name command <<<"$row"
  [[ $size == quick ]] || $full || continue
  started=$SECONDS
  # Word splitting of the command is intended: each is a function or a
  # script with plain arguments.
  # shellcheck disable=SC2086
  $command || failed+=("$name")
  timings+=("$name $((SECONDS - started)) s")
done
echo "time taken: ${timings[*]/%/;} total $SECONDS s"

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
if $full; then echo "all tests passed"; else echo "quick check passed"; fi
