#!/usr/bin/env bash
# The page built on a kind table with one row more shows that row: writes
# the table's get_kinds answer as scripts/page-kinds.sh writes the page's
# copy, then runs the page's kind-table tests on it, which must include
# the new kind's card.
# Usage: page_test.sh <quillbay-headless built with the row> <its kind>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
kind=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/page-kinds.sh" "$1" --to "$work/kinds.json"
cd "$root/ui"
QUILLBAY_KINDS_JSON="$work/kinds.json" npx vitest run --reporter=verbose src/views/kindRegistry.test.tsx |
  tee "$work/vitest.log"
if ! grep -q "shows the card of '$kind' with its title and line" "$work/vitest.log"; then
  echo "the page's tests did not see the kind $kind: was the page built on the test build's table?" >&2
  exit 1
fi
