# bash completion for tarnwell-cli                                    -*- shell-script -*-
# The commands and options come from the program's own help, so they never drift from it: -p
# completes the serial ports present (tarnwell-cli ports), an option's choices ("reset|none")
# its choices, and files and images complete file names.

# The options of a command, one a line as its help lists them: "-p --port <PORT>", "--no-reset".
_tarnwell_cli_options() {
    # shellcheck disable=SC2086 # the command's words ("gain write") are split on purpose
    "$1" $2 --help 2>/dev/null |
        sed -n 's/^  \(-[[:alpha:]]\)\{0,1\}\(, \)\{0,1\}\(--[[:alnum:]-]*\)\( <[^>]*>\)\{0,1\}.*/\1 \3\4/p'
}

_tarnwell_cli() {
    local cur prev words cword
    _init_completion -n := || return
    local program=${words[0]}

    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$("$program" --help 2>/dev/null |
            sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p') --help --version" -- "$cur")
        return
    fi
    local command=${words[1]}
    if [[ $command =~ ^(gain|ledger|trace)$ ]]; then
        if ((cword == 2)); then
            # "Usage: tarnwell-cli gain read|write [options]"
            mapfile -t COMPREPLY < <(compgen -W "$("$program" "$command" --help 2>/dev/null |
                sed -n 's/^Usage: [^ ]* [^ ]* \([^ ]*\) .*/\1/p' | tr '|' ' ')" -- "$cur")
            return
        fi
        command+=" ${words[2]}"
    fi

    local options line value=""
    options=$(_tarnwell_cli_options "$program" "$command")
    while read -r line; do
        if [[ " $line " == *" $prev "* && $line =~ \<([^>]*)\> ]]; then
            value=${BASH_REMATCH[1]}
        fi
    done <<<"$options"
    case $value in
        "") ;;
        PORT) mapfile -t COMPREPLY < <(compgen -W "$("$program" ports 2>/dev/null)" -- "$cur") ;;
        FILE | URL | IMAGE) _filedir ;;
        DIR) _filedir -d ;;
        BAUD) mapfile -t COMPREPLY < <(compgen -W "115200 460800 921600 1000000 2000000" -- "$cur") ;;
        GROUP) mapfile -t COMPREPLY < <(compgen -W "station port lot operator image adapter day hour" -- "$cur") ;;
        *"|"*) mapfile -t COMPREPLY < <(compgen -W "${value//|/ }" -- "$cur") ;;
    esac
    [[ -n $value ]] && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(sed 's/ <.*//' <<<"$options")" -- "$cur")
        return
    fi
    # The positional argument: an image or a trace file (ledger show takes a MAC).
    [[ $command != "ledger show" ]] && _filedir
} &&
    complete -F _tarnwell_cli tarnwell-cli

# ex: filetype=sh
