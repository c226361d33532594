#!/usr/bin/env bash
# Plants one line at a time in a small source tree and checks that
# check-posix-floor.sh refuses exactly the raw system calls in core rooms.
# Usage: posix_floor_test.sh <path of check-posix-floor.sh>
set -uo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file (under src) | planted line | expected: fail or pass
cases=(
  'scanners/planted.cpp|  const int fd = ::openat(dir_fd, "x", O_RDONLY);|fail'
  'scanners/planted.cpp|  if (stat(path.c_str(), &st) != 0) return;|fail'
  'store/planted.cpp|    if (::renameat2(AT_FDCWD, a, AT_FDCWD, b, 0) != 0) return;|fail'
  'app/planted.h|  inline bool gone(pid_t pid) { return ::kill(pid, 0) != 0; }|fail'
  'walk/planted.cpp|x = ::getdents64 (fd, buffer, size);|fail'
  'posix/planted.cpp|  const int fd = ::openat(dir_fd, "x", O_RDONLY);|pass'
  'platform/planted.cpp|  const int fd = ::openat(dir_fd, "x", O_RDONLY);|pass'
  'scanners/planted_test.cpp|  ASSERT_EQ(::lstat(path.c_str(), &st), 0);|pass'
  'scanners/planted.cpp|  // ::open() is reached through posix::open_path.|pass'
  'scanners/planted.cpp|  std::filesystem::rename(from, to);|pass'
  'scanners/planted.cpp|  writer.write(line);|pass'
  'scanners/planted.cpp|  struct stat st {};|pass'
  'scanners/planted.cpp|  const auto st = posix::stat_at(dir_fd, name);|pass'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -rf "$work/src"
  mkdir -p "$work/src/$(dirname "$file")"
  printf '#include "x.h"\n\n%s\n' "$line" >"$work/src/$file"
  output=$("$check" "$work/src" domain posix store walk scanners scan reclaim app 2>&1)
  status=$?
  if [[ $expected == fail ]]; then
    if ((status == 0)) || [[ $output != *"$file:3:"* ]]; then
      echo "FAIL: '$line' in $file was not refused (status $status): $output"
      failures=$((failures + 1))
    fi
  elif ((status != 0)); then
    echo "FAIL: '$line' in $file was refused: $output"
    failures=$((failures + 1))
  fi
done
echo "$((${#cases[@]} - failures)) of ${#cases[@]} cases as expected"
((failures == 0))
