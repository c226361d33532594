#!/usr/bin/env bash
# The page's copy of the kind table, ui/src/generated/kinds.json, is the
# core's answer to get_kinds. This writes it, with --check fails when the
# file differs from that answer (a ctest test runs the check), or with
# --to writes the answer to another file (the page tested on a test
# build's table).
# Usage: page-kinds.sh <built quillbay-headless> [--check | --to FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headless=$1
mode=${2:-}
target=$root/ui/src/generated/kinds.json
if [[ $mode == --to ]]; then
  target=${3:?"--to needs a file"}
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A home of its own: the answer never depends on this machine's data file.
answer=$(echo '{"id":1,"cmd":"get_kinds"}' |
  env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" "$headless")
generated=$(python3 -c '
import json, sys
for line in sys.stdin:
    reply = json.loads(line)
    if reply.get("id") == 1:
        print(json.dumps(reply["ok"], indent=2, ensure_ascii=False))
        break
' <<<"$answer")

if [[ $mode == --check ]]; then
  if ! diff -u "$target" <(printf '%s\n' "$generated"); then
    echo "ui/src/generated/kinds.json is not the kind table's: run scripts/page-kinds.sh <quillbay-headless>" >&2
    exit 1
  fi
else
  mkdir -p "$(dirname "$target")"
  printf '%s\n' "$generated" >"$target"
fi
