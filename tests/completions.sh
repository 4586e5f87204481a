#!/usr/bin/env bash
# The shell completions: bash's as Debian's bash-completion runs it, zsh's function run with the
# completion builtins it calls recorded; both ask the tarnwell-cli given as $1 (put on PATH).
# Usage: tests/completions.sh BUILD/tarnwell-cli
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/images/sub"
ln -s "$cli" "$scratch/bin/tarnwell-cli"
export PATH="$scratch/bin:$PATH"
touch "$scratch/images/firmware.img" "$scratch/images/firmware.fls"
ports=$(tarnwell-cli ports | sort | tr '\n' ' ')

passed=0
failed=0
check() { # name, expected, got
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"
    fi
}

# bash: the words typed so far, the last one being completed; prints the sorted candidates.
bash_complete() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _tarnwell_cli tarnwell-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
        "$here/packaging/completions/tarnwell-cli.bash" tarnwell-cli "$@"
}

if [ -r /usr/share/bash-completion/bash_completion ]; then
    check "bash: a command" "flash " "$(bash_complete fl)"
    check "bash: the commands" "--help --version erase flash gain ledger mac monitor ports station trace " \
        "$(bash_complete '')"
    check "bash: a sub-command" "write " "$(bash_complete gain w)"
    check "bash: the ledger's sub-commands" "export report show stats sync " "$(bash_complete ledger '')"
    check "bash: an option" "--sync-timeout " "$(bash_complete flash --sync)"
    check "bash: a sub-command's option" "--from-backup " "$(bash_complete gain write --from)"
    check "bash: an option's choices" "none reset " "$(bash_complete flash --before '')"
    check "bash: --eol" "cr crlf lf " "$(bash_complete monitor --eol '')"
    check "bash: --by" "adapter day hour image lot operator port station " \
        "$(bash_complete ledger stats --by '')"
    check "bash: speeds" "1000000 115200 2000000 460800 921600 " "$(bash_complete flash -b '')"
    check "bash: -p, the ports present" "$ports" "$(bash_complete monitor -p '')"
    check "bash: an image" "$scratch/images/firmware.fls $scratch/images/firmware.img " \
        "$(bash_complete flash -p /dev/ttyUSB0 "$scratch/images/firm")"
    check "bash: a file option" "$scratch/images/firmware.img " \
        "$(bash_complete monitor --log "$scratch/images/firmware.i")"
    check "bash: a folder option" "$scratch/images/sub " \
        "$(bash_complete flash --trace-dir "$scratch/images/s")"
else
    echo "SKIP bash: Debian's bash-completion is not installed"
fi

# zsh: the completion function run with zsh's completion calls recorded, not a terminal's:
# CURRENT, then the words typed.
zsh_words() {
    local current=$1
    shift
    ZSH_WORDS="$*" ZSH_CURRENT=$current zsh -f -c '
        words=(${=ZSH_WORDS}); CURRENT=$ZSH_CURRENT
        _describe() { print -rl -- "${(@P)${@[-1]}}"; }
        _arguments() { shift; print -rl -- "$@"; }
        compadd() { shift; print -rl -- "${(@P)1}"; }
        source "$0"
        ' "$here/packaging/completions/_tarnwell-cli" 2>&1 | sort
}

if command -v zsh >/dev/null; then
    check "zsh: the commands" "flash:write a firmware image into the W800 through its bootloader, on one board or many" \
        "$(zsh_words 2 tarnwell-cli fl | grep '^flash:')"
    check "zsh: a sub-command" "read write " "$(zsh_words 3 tarnwell-cli gain x | tr '\n' ' ')"
    check "zsh: an option with a value" "*--sync-timeout=:seconds: " \
        "$(zsh_words 3 tarnwell-cli flash x | grep -- '--sync-timeout' | tr '\n' ' ')"
    check "zsh: the port" "*--port=:port:_tarnwell-cli_ports *-p=:port:_tarnwell-cli_ports " \
        "$(zsh_words 3 tarnwell-cli monitor x | grep -- 'port' | tr '\n' ' ')"
    check "zsh: choices" "*--before=:reset|none:(reset none) " \
        "$(zsh_words 3 tarnwell-cli flash x | grep -- '--before' | tr '\n' ' ')"
    check "zsh: images" "*:file:_files " "$(zsh_words 3 tarnwell-cli flash x | grep -- '^\*:' | tr '\n' ' ')"
    check "zsh: the ports present" "$ports" \
        "$(ZSH_PORTS=1 zsh -f -c 'words=(tarnwell-cli); compadd() { shift; print -rl -- "${(@P)1}"; }
            source "$0" >/dev/null 2>&1; _tarnwell-cli_ports' "$here/packaging/completions/_tarnwell-cli" |
            sort | tr '\n' ' ')"
else
    echo "SKIP zsh: not installed"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
