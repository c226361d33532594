#!/usr/bin/env bash
# Builds the .deb from a finished build and checks it as Debian would:
# lintian reports no errors, the binaries are stripped, and the copyright
# file, the Debian changelog and the man pages of every program are in it,
# and every program is hardened (fortified, bound at start).
# Run as: packaging/check_deb.sh <build folder>
set -euo pipefail
build="$(cd "$1" && pwd)"
if ! command -v lintian >/dev/null; then
  echo "check_deb: lintian is not installed (scripts/setup-deps.sh installs it)" >&2
  exit 1
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch" >/dev/null)
deb=("$scratch"/quillbay_*.deb)
[[ -f ${deb[0]} ]] || { echo "check_deb: cpack made no .deb" >&2; exit 1; }

failed=0
fail() {
  echo "check_deb: $*" >&2
  failed=1
}

# Warnings and notes are printed for the reader; errors fail the check, and
# so does any program built without the hardening Debian asks for.
lintian_status=0
report="$(lintian --fail-on error --display-info --tag-display-limit 0 "${deb[0]}" 2>/dev/null)" || lintian_status=$?
[[ -n $report ]] && echo "$report"
((lintian_status == 0)) || fail "lintian reports errors"
if grep -q 'hardening-' <<<"$report"; then
  fail "programs built without hardening: $(grep 'hardening-' <<<"$report" | tr '\n' ' ')"
fi

dpkg-deb -x "${deb[0]}" "$scratch/root"
for binary in usr/bin/quillbay usr/bin/quillbay-headless usr/bin/quillbay-cli; do
  description="$(file -b "$scratch/root/$binary")"
  [[ $description == *", stripped"* ]] || fail "$binary is not stripped: $description"
done
for doc in usr/share/doc/quillbay/copyright usr/share/doc/quillbay/changelog.Debian.gz \
  usr/share/man/man1/quillbay.1.gz usr/share/man/man1/quillbay-headless.1.gz usr/share/man/man1/quillbay-cli.1.gz; do
  [[ -s $scratch/root/$doc ]] || fail "missing from the package: $doc"
done
for compressed in "$scratch"/root/usr/share/man/man1/*.gz "$scratch/root/usr/share/doc/quillbay/changelog.Debian.gz"; do
  gzip -t "$compressed" || fail "not a gzip file: $compressed"
done
grep -q '^License: Expat' "$scratch/root/usr/share/doc/quillbay/copyright" || fail "the copyright file names no licence"

fields="$(dpkg-deb -f "${deb[0]}" Maintainer Description)"
[[ $fields =~ Maintainer:\ .+\ \<[^@\>]+@[^\>]+\> ]] || fail "the Maintainer field has no name and address: $fields"
(($(dpkg-deb -f "${deb[0]}" Description | wc -l) > 2)) || fail "the description has no extended part"

((failed == 0)) && echo "check_deb: ${deb[0]##*/} passes"
exit "$failed"
