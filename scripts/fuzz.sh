#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 19 and runs each for the
# given number of seconds (default 60). Every committed corpus file is
# replayed first, so a crash found once stays a regression check. Fails if
# any target crashes, leaks, hangs or trips a sanitizer; the input that did
# it is kept under build-fuzz/artifacts/.
#
#   scripts/fuzz.sh          # 60 s per target
#   scripts/fuzz.sh 10       # a smoke run, as CI does
#   scripts/fuzz.sh 300 fuzz_dispatch
#   scripts/fuzz.sh 0        # only replay the committed corpora
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=build-fuzz
bin=$build/fuzz

scripts/setup-deps.sh clang-19 libclang-rt-19-dev cmake ninja-build nlohmann-json3-dev ccache libglib2.0-dev

# A folder configured from fuzz/ alone, as this script once did, cannot
# take the preset, which configures from the top.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_data_file fuzz_reclaim_record fuzz_preferences fuzz_dispatch fuzz_docker_size fuzz_df_rows
    fuzz_trash_info)
fi

# -max_total_time=0 would mean no limit: 0 seconds replays the corpus only.
limit=(-max_total_time="$seconds")
((seconds > 0)) || limit=(-runs=0)

failed=()
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the committed corpus is only read.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts"
  dict=()
  [[ -f fuzz/dict/$target.dict ]] && dict=(-dict="fuzz/dict/$target.dict")
  # Readers of JSON get inputs long enough to nest tens of thousands of levels;
  # those of the data file, its records and the Trash's records inputs as
  # large as a real file may grow (1 MB).
  case $target in
    fuzz_docker_size) max_len=8192 ;;
    fuzz_data_file | fuzz_reclaim_record | fuzz_trash_info) max_len=1048576 ;;
    *) max_len=131072 ;;
  esac
  echo "== $target: ${seconds}s"
  if ! "$bin/$target" "$work" "fuzz/corpus/$target" "${dict[@]}" \
      "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      >"$build/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 60 "$build/$target.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$build/$target.log" || true
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no crash in ${#targets[@]} targets"
