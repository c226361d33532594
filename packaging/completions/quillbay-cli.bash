# bash completion for quillbay-cli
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
    --kind) COMPREPLY=($(compgen -W "node xcode-derived xcode-archive build-output tool-cache" -- "$cur")); return ;;
  esac
  case $command in
    scan)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--json --sort --older-than --kind --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -d -- "$cur"))
      fi ;;
    clean)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--safe --older-than --kind --dry-run --yes --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -d -- "$cur"))
      fi ;;
    history|docker) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
    roots)
      if [[ $COMP_CWORD -eq 2 ]]; then
        COMPREPLY=($(compgen -W "list add remove --json --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -d -- "$cur"))
      fi ;;
    undo)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--last --help" -- "$cur"))
      else
        COMPREPLY=($(compgen -d -- "$cur"))
      fi ;;
    help) COMPREPLY=($(compgen -W "scan clean history roots docker undo" -- "$cur")) ;;
  esac
}
complete -o filenames -F _quillbay_cli quillbay-cli
