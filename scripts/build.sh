#!/usr/bin/env bash
# Builds every program and test into build/ (the dev preset of
# CMakePresets.json: warnings as errors, through ccache when installed).
# The page is built by the same build, only when a file of ui/ changed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev >/dev/null
cmake --build --preset dev
