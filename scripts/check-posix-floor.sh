#!/usr/bin/env bash
# Fails when a core room calls the operating system itself: system calls
# belong in src/posix (the floor every room shares) and src/platform.
# Usage: check-posix-floor.sh <src folder> <room>...   (the rooms to check,
# src/posix excepted). Tests (*_test.cpp) may build fixtures as they like.
# Registered in ctest with the label "lint".
set -euo pipefail

src=$1
shift
calls='open|openat|open64|creat|close|read|write|pread|pwrite|readv|writev|lseek|stat|lstat|fstat|fstatat|statx|statfs|fstatfs|access|faccessat|realpath|readlink|readlinkat|opendir|fdopendir|readdir|closedir|getdents64|mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|chmod|fchmod|chown|truncate|ftruncate|fsync|fdatasync|flock|fcntl|ioctl|kill|getpid|getrlimit|setrlimit|dup|dup2|pipe|pipe2|fork|execve|execvp|waitpid|mmap'
# A call is the name, maybe with "::", not preceded by a name, a scope, a
# member access or a pointer; a line that is a comment does not count.
pattern="(^|[^[:alnum:]_:.>])(::)?(${calls})[[:space:]]*\\("

found=0
for room in "$@"; do
  [[ $room == posix ]] && continue
  [[ -d $src/$room ]] || continue
  while IFS= read -r hit; do
    echo "raw system call outside src/posix: $hit" >&2
    found=1
  done < <(find "$src/$room" -type f \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' -print0 |
    xargs -0 -r grep -HnE "$pattern" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
done
if ((found)); then
  echo "Call the system through src/posix (or src/platform) instead." >&2
  exit 1
fi
