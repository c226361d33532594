#!/usr/bin/env bash
# Drives Quillbay's real window through WebKitWebDriver on a virtual display
# (tests/e2e). Needs the built quillbay: QUILLBAY_BINARY, else
# build/src/shell/quillbay. Screenshots go to QUILLBAY_E2E_OUTPUT, else
# build/e2e-output. Exits 77 (skipped) when WebKitWebDriver or xvfb-run is
# missing; scripts/setup-deps.sh installs both. Usage: scripts/e2e.sh [TEST_FILE…]
# (file names in tests/e2e; every *.test.mjs there when none is given, the
# same files ctest runs one test each as e2e.<name>).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${QUILLBAY_BINARY:-$root/build/src/shell/quillbay}"
output="${QUILLBAY_E2E_OUTPUT:-$root/build/e2e-output}"

for tool in WebKitWebDriver xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done
if [[ ! -x $binary ]]; then
  echo "e2e: there is no built quillbay at $binary (run scripts/build.sh)" >&2
  exit 1
fi

cd "$root/tests/e2e"
if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi
mkdir -p "$output"

export QUILLBAY_BINARY="$binary" QUILLBAY_E2E_OUTPUT="$output"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
tests=("$@")
if ((${#tests[@]} == 0)); then
  tests=(*.test.mjs)
fi
run=(node --test --test-concurrency=1 "${tests[@]}")
if command -v dbus-run-session >/dev/null; then
  run=(dbus-run-session -- "${run[@]}")
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}"
