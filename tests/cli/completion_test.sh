#!/bin/bash
# Checks the bash completion of quillbay-cli by calling it as bash does, and
# that the zsh completion parses.
set -u
source "$1/completions/quillbay-cli.bash"
failures=0

expect() {  # expect "<words>" "<expected replies>"
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillbay_cli
  if [[ "${COMPREPLY[*]}" != "$2" ]]; then
    echo "completing '$1': got '${COMPREPLY[*]}', expected '$2'"
    failures=$((failures + 1))
  fi
}

expect "quillbay-cli cl" "clean"
expect "quillbay-cli scan --s" "--sort"
expect "quillbay-cli scan --sort " "size age name"
expect "quillbay-cli clean --d" "--dry-run"
expect "quillbay-cli clean --kind xc" "xcode-derived xcode-archive"
expect "quillbay-cli scan --kind pu" "pub-cache puppeteer-browsers"

# Every kind the program knows is offered, in both shells.
known=$("$2" scan --help | sed -n "/^Items' own kinds:/,\$p" | sed "s/^Items' own kinds://" | tr -d ',.' | xargs)
[[ -n $known ]] || { echo "no kinds in 'quillbay-cli scan --help'"; failures=$((failures + 1)); }
for kind in $known; do
  [[ " $(echo $_quillbay_cli_kinds) " == *" $kind "* ]] || { echo "bash does not offer --kind $kind"; failures=$((failures + 1)); }
  grep -qw -- "$kind" "$1/completions/_quillbay-cli" || { echo "zsh does not offer --kind $kind"; failures=$((failures + 1)); }
done
expect "quillbay-cli roots r" "remove"
expect "quillbay-cli undo --" "--last --help"
expect "quillbay-cli history --" "--json --help"

# zsh comes with the test set-up (scripts/setup-deps.sh); a missing one fails.
zsh -n "$1/completions/_quillbay-cli" || failures=$((failures + 1))
exit $((failures > 0))
