#!/usr/bin/env bash
# Sets everything up and runs every test: scripts/check.sh --full (the C++
# suites with the tests of the real window, packaging and reliability, the
# C++ and page format checks, the page's lint and tests, a short run of
# every fuzz target, the C++ suites again under AddressSanitizer +
# UndefinedBehaviorSanitizer and ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
exec scripts/check.sh --full
