#!/usr/bin/env bash
# Prints how long Quillbay's window takes from the process's start to its first
# paint and to the first answer on screen, measured inside the page, and the
# proportional memory (PSS) of the application and its WebKit processes, on a
# virtual display; medians of several runs. Needs the built
# quillbay (QUILLBAY_BINARY, else build/src/shell/quillbay); QUILLBAY_MEASURE_RUNS
# sets the number of runs (5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUILLBAY_BINARY="${QUILLBAY_BINARY:-$root/build/src/shell/quillbay}"

for tool in WebKitWebDriver xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "measure-startup: $tool is missing (run scripts/setup-deps.sh)" >&2; exit 1; }
done
[[ -x $QUILLBAY_BINARY ]] || { echo "measure-startup: no quillbay at $QUILLBAY_BINARY (run scripts/build.sh)" >&2; exit 1; }

cd "$root/tests/e2e"
if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node measure.mjs
