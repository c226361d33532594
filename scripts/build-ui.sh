#!/usr/bin/env bash
# Builds the window's page (index.html, one script, one stylesheet) into the
# folder given, else ui/dist. The C++ build runs it when a file of ui/
# changed (src/shell/CMakeLists.txt). Dependencies are reinstalled only
# when ui/node_modules is missing or older than the lockfile.
set -euo pipefail

ui_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../ui" && pwd)"
out_dir="$(realpath -m "${1:-$ui_dir/dist}")"
cd "$ui_dir"

if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
  # npm ci may keep the folder's old time; mark the install as current.
  touch node_modules
fi

npm run --silent build -- --outDir "$out_dir" --emptyOutDir --logLevel warn
