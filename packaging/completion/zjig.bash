# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion of zjig. The program completes its own command line (its
# commands, options, mode texts, --port kinds and the --mb records of the
# database in the current folder); this only hands it the line.

_zjig() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    local IFS=$'\n' kind
    local -a replies
    replies=($("$program" --complete bash "${COMP_LINE:0:COMP_POINT}" "$cur" 2>/dev/null))
    kind=${replies[0]}
    replies=("${replies[@]:1}")
    case $kind in
        files)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        dirs)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            ;;
        *)
            COMPREPLY=("${replies[@]}")
            # A device kind or option that goes on ("sim:", "state=") takes no space.
            if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[:=,] ]]; then
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
}
complete -F _zjig zjig
