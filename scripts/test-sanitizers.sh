#!/usr/bin/env bash
# Runs the C++ tests under the sanitizers:
#   build-asan: every C++ test but the Docker daemon ones under
#               AddressSanitizer and UndefinedBehaviorSanitizer;
#   build-tsan: the core and reliability tests (but the data file crash
#               tests) under ThreadSanitizer, chosen by ctest label.
# Any sanitizer report or failing test fails the run; both parts run even
# when the first fails. Usage: scripts/test-sanitizers.sh [asan|tsan]
# Functions below run in `||` context, where `set -e` does not apply:
# every step checks its own status.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
jobs=$(nproc)

# Without address-space randomisation: the sanitizers' fixed memory layout
# clashes with the wide randomisation of recent kernels.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  no_aslr=(setarch "$(uname -m)" -R)
fi

# The asan and tsan presets of CMakePresets.json (build-asan, build-tsan).
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null || return 1
  cmake --build --preset "$preset" "$@" || return 1
}

run_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole C++ suite"
  # But the Docker tests: their time goes to a private daemon, not to code
  # the plain run does not already cover. The asan preset does not build
  # them (QUILLBAY_BUILD_DOCKER_TESTS=OFF); the label keeps them out of the
  # run in a build folder configured otherwise.
  configure_and_build asan || return 1
  "${no_aslr[@]}" ctest --preset asan -j"$jobs" -LE '^docker$'
}

# Every core test, and every reliability test but the data file crash tests
# (they kill and fill on purpose, with a single thread): a new suite is
# covered without being named here.
run_tsan() {
  echo "== ThreadSanitizer: the core tests and the reliability tests but DataFile*"
  configure_and_build tsan --target core_tests reliability_tests || return 1
  "${no_aslr[@]}" ctest --preset tsan -j"$jobs" \
    -L '^(core|reliability)$' -E '(^|[./])DataFile'
}

failed=()
case $which in
  asan) run_asan || failed+=(asan) ;;
  tsan) run_tsan || failed+=(tsan) ;;
  all)
    run_asan || failed+=(asan)
    run_tsan || failed+=(tsan)
    ;;
  *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
if ((${#failed[@]})); then
  echo "sanitizer runs that failed: ${failed[*]}" >&2
  exit 1
fi
echo "sanitizers: all tests passed"
