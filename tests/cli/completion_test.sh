#!/bin/bash
# Checks the bash completion of quillbay-cli by calling it as bash does, that
# both shells offer exactly the options each command's --help lists, and that
# the zsh completion parses. $1: the folder of the built completions and
# manual page; $2: the built quillbay-cli.
set -u
source "$1/quillbay-cli.bash"
failures=0

fail() {
  echo "$1"
  failures=$((failures + 1))
}

# The replies bash's completion gives for the words (a trailing space starts
# an empty word). "=" is a word of its own, as COMP_WORDBREAKS makes it.
complete_words() {
  local line=${1//=/ = }
  read -r -a COMP_WORDS <<<"$line"
  [[ $1 == *" " || $1 == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillbay_cli
  echo "${COMPREPLY[*]}"
}

expect() {  # expect "<words>" "<expected replies>"
  local got
  got=$(complete_words "$1")
  [[ $got == "$2" ]] || fail "completing '$1': got '$got', expected '$2'"
}

expect "quillbay-cli cl" "clean"
expect "quillbay-cli pi" "pick"
expect "quillbay-cli pick --kind no" "node-gyp-cache node"
expect "quillbay-cli scan --s" "--sort"
expect "quillbay-cli scan --sort " "size age name"
expect "quillbay-cli scan --sort=a" "age"
expect "quillbay-cli clean --d" "--delete --dry-run"
expect "quillbay-cli e" "empty"
expect "quillbay-cli empty --" "--older-than --dry-run --yes --help"
expect "quillbay-cli clean --kind xc" "xcode-derived xcode-archive"
expect "quillbay-cli scan --kind pu" "pub-cache puppeteer-browsers"
expect "quillbay-cli scan --kind ru" "rustup-toolchain rust"
expect "quillbay-cli scan --kind node,c" \
  "node,cargo node,cmake node,cabal node,cmake-preset node,cargo-cache node,cypress-cache node,ccache node,conda-pkgs node,corepack-cache node,cpp"
expect "quillbay-cli scan --kind=node,rust,py" \
  "node,rust,python-venv node,rust,python-tool node,rust,python-bytecode node,rust,python-cache node,rust,pyenv-version node,rust,python"
expect "quillbay-cli scan --kind to" "torch-cache toolchains tool-cache"
expect "quillbay-cli clean --kind cargo," "$(echo $_quillbay_cli_kinds | sed 's/[^ ]*/cargo,&/g')"
expect "quillbay-cli roots r" "remove"
expect "quillbay-cli undo --" "--last --help"
expect "quillbay-cli history --" "--limit --reverse --wide --absolute --json --help"
expect "quillbay-cli help u" "undo"
expect "quillbay-cli history " ""

# Every kind and group the program names in its help is offered, and only those.
known=$("$2" scan --help | sed -n "/^Items' own kinds:/,\$p" | sed 's/^[A-Za-z'"'"' ]*://' | tr -d ',.' | xargs)
[[ -n $known ]] || fail "no kinds in 'quillbay-cli scan --help'"
[[ $(echo $known) == $(echo $_quillbay_cli_kinds) ]] ||
  fail "bash offers '$(echo $_quillbay_cli_kinds)' for --kind, the help lists '$known'"

# Each command's options as its --help lists them, in both shells and the manual page.
for command in $_quillbay_cli_commands; do
  listed=$("$2" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '--[a-z0-9-]+' | sort -u | xargs)
  [[ -n $listed ]] || fail "'$command --help' lists no options"
  offered=$(complete_words "quillbay-cli $command --" | tr ' ' '\n' | sort -u | xargs)
  [[ $offered == "$listed" ]] || fail "bash offers '$offered' for $command, its help lists '$listed'"
  zsh_block=$(sed -n "/^    $command)/,/;;/p" "$1/_quillbay-cli")
  manual_block=$(sed -n "/^\.SS $command\$/,/^\.S[SH]/p" "$1/quillbay-cli.1" | sed 's/\\-/-/g')
  for option in $listed; do
    [[ $zsh_block == *"$option"* ]] || fail "zsh does not offer $option for $command"
    [[ $manual_block == *"$option"* ]] || fail "the manual page does not describe $option of $command"
  done
done

# zsh comes with the test set-up (scripts/setup-deps.sh); a missing one fails.
zsh -n "$1/_quillbay-cli" || fail "the zsh completion does not parse"
exit $((failures > 0))
