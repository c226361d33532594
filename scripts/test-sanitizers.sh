#!/usr/bin/env bash
# Runs the C++ tests under the sanitizers:
#   build-asan: every C++ test under AddressSanitizer and UndefinedBehaviorSanitizer;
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

# -O1 with line tables only: the optimisation both sanitizers recommend, and
# these builds compile in about 60% of the time of -O2 with full debug
# information, which is most of this script's run time.
configure_and_build() {
  local dir=$1 sanitizer=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DQUILLBAY_SANITIZE="$sanitizer" -DQUILLBAY_BUILD_SHELL=OFF >/dev/null || return 1
  cmake --build "$dir" "$@" || return 1
}

run_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole C++ suite"
  configure_and_build build-asan address || return 1
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  "${no_aslr[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900
}

# Every core test, and every reliability test but the data file crash tests
# (they kill and fill on purpose, with a single thread): a new suite is
# covered without being named here.
run_tsan() {
  echo "== ThreadSanitizer: the core tests and the reliability tests but DataFile*"
  configure_and_build build-tsan thread --target core_tests reliability_tests || return 1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=4
  "${no_aslr[@]}" ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 \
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
