# bash completion for quillbay-cli

# The categories, then the items' own kinds as "quillbay-cli scan --help" lists them.
_quillbay_cli_kinds="node xcode-derived xcode-archive build-output tool-cache
  cargo gradle maven cmake swiftpm zig stack cabal mix dart dotnet js-framework python-venv python-tool godot unity terraform npm-cache yarn-cache pnpm-store bun-cache node-gyp-cache pip-cache uv-cache poetry-cache cargo-cache go-cache gradle-cache maven-cache nuget-cache pub-cache playwright-browsers cypress-cache puppeteer-browsers jetbrains-cache"

# Completes the options `$1` when the word starts with "-", else folders.
_quillbay_cli_options_or_folders() {
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$1" -- "$cur"))
  else
    COMPREPLY=($(compgen -d -- "$cur"))
  fi
}

_quillbay_cli() {
  local cur prev command
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  command=${COMP_WORDS[1]}
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "scan clean history roots docker undo help --help" -- "$cur"))
    return
  fi
  case $prev in
    --sort) COMPREPLY=($(compgen -W "size age name" -- "$cur")); return ;;
    --older-than) COMPREPLY=($(compgen -W "12h 7d 30d 90d 2w" -- "$cur")); return ;;
    --kind) COMPREPLY=($(compgen -W "$_quillbay_cli_kinds" -- "$cur")); return ;;
  esac
  case $command in
    scan) _quillbay_cli_options_or_folders "--json --sort --older-than --kind --help" ;;
    clean) _quillbay_cli_options_or_folders "--safe --older-than --kind --dry-run --yes --help" ;;
    history|docker) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
    roots)
      if [[ $COMP_CWORD -eq 2 ]]; then
        COMPREPLY=($(compgen -W "list add remove --json --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -d -- "$cur"))
      fi ;;
    undo) _quillbay_cli_options_or_folders "--last --help" ;;
    help) COMPREPLY=($(compgen -W "scan clean history roots docker undo" -- "$cur")) ;;
  esac
}
complete -o filenames -F _quillbay_cli quillbay-cli
