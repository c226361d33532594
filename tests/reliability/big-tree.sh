#!/usr/bin/env bash
# Scans a tree of a million files through quillbay-headless and reports how
# long it took and the peak memory of the process (GNU time's maximum
# resident set size). Too slow for the test suite; run it by hand:
#
#   tests/reliability/big-tree.sh [files] [build folder]
#
# files defaults to 1000000 (100 projects, each with a node_modules of 100
# packages of 100 files; one file in a hundred holds data). The build
# folder defaults to build-bigtree, configured here without the window.
# Uses python3 (to build the tree quickly) and GNU time, installed when
# missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

files=${1:-1000000}
build=${2:-build-bigtree}
per_package=100
packages_per_project=100
projects=$(( (files + per_package * packages_per_project - 1) / (per_package * packages_per_project) ))

if [[ ! -x $build/src/headless/quillbay-headless ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLBAY_BUILD_SHELL=OFF -DQUILLBAY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target quillbay-headless
fi
host=$PWD/$build/src/headless/quillbay-headless
scripts/setup-deps.sh time python3

work=$(mktemp -d "${TMPDIR:-/var/tmp}/quillbay-big-tree-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root" "$work/home" "$work/data"

echo "building $((projects * packages_per_project * per_package)) files in $root"
started=$SECONDS
python3 - "$root" "$projects" "$packages_per_project" "$per_package" <<'PY'
import os, sys
root, projects, packages, files = sys.argv[1], *map(int, sys.argv[2:])
for p in range(projects):
    project = f"{root}/project-{p}"
    os.makedirs(f"{project}/node_modules")
    with open(f"{project}/package.json", "w") as manifest:
        manifest.write(f'{{"name": "project-{p}"}}\n')
    open(f"{project}/package-lock.json", "w").close()
    for k in range(packages):
        package = f"{project}/node_modules/package-{k}"
        os.mkdir(package)
        for f in range(files):
            fd = os.open(f"{package}/f{f}.js", os.O_WRONLY | os.O_CREAT, 0o644)
            if f == 0:
                os.write(fd, b"0" * 100)
            os.close(fd)
PY
echo "built in $((SECONDS - started)) s"

# The host answers on standard output; the scan is over at its
# "scan://complete" event, and the host must keep its input open till then.
coproc HOST { HOME=$work/home XDG_DATA_HOME=$work/data /usr/bin/time -v "$host" 2>"$work/time.txt"; }
host_pid=$HOST_PID
printf '{"id":1,"cmd":"add_scan_root","args":{"path":"%s"}}\n{"id":2,"cmd":"start_scan"}\n' "$root" >&"${HOST[1]}"
started=$SECONDS
complete=""
while IFS= read -r -t 1800 line <&"${HOST[0]}"; do
  if [[ $line == *'"error"'* ]]; then echo "host refused: $line" >&2; exit 1; fi
  if [[ $line == *'"scan://complete"'* ]]; then complete=$line; break; fi
done
scan_seconds=$((SECONDS - started))
exec {HOST[1]}>&-
wait "$host_pid" || true
[[ -n $complete ]] || { echo "no scan://complete event" >&2; exit 1; }

field() { grep -oE "\"$1\":(\"[^\"]*\"|[0-9]+)" <<<"$complete" | head -1 | cut -d: -f2 | tr -d '"'; }
echo "scan: $(field status) in ${scan_seconds} s," \
  "items $(field itemCount), totalBytes $(field totalBytes), inaccessibleCount $(field inaccessibleCount)"
grep -E 'Maximum resident set size|Elapsed \(wall clock\)|Percent of CPU' "$work/time.txt" | sed 's/^\s*/  /'
