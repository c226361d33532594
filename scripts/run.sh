#!/usr/bin/env bash
# Sets everything up and starts Quillbay.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
scripts/build.sh
if [[ -x build/src/shell/quillbay ]]; then
  exec build/src/shell/quillbay "$@"
fi
exec build/src/headless/quillbay-headless "$@"
