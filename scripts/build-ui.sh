#!/usr/bin/env bash
# Builds the window's page into ui/dist (index.html, one script, one stylesheet).
# Idempotent: dependencies are reinstalled only when ui/node_modules is missing
# or older than the lockfile.
set -euo pipefail

ui_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../ui" && pwd)"
cd "$ui_dir"

if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
  # npm ci may keep the folder's old time; mark the install as current.
  touch node_modules
fi

npm run build
