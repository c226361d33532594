#!/usr/bin/env bash
# Fails when a C++ file that git tracks is not formatted as .clang-format
# says; `clang-format -i <file>` formats one. Registered in ctest with the
# label "lint".
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${files[@]}"
