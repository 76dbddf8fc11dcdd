#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the bash completion of zjig as bash runs it: sources the script
# (from the source tree, or an installed one), shows `complete -p zjig`, and
# completes a few command lines the way bash splits them, in a folder that
# holds the sample motherboard databases.
#
#   scripts/check-completion.sh BIN_DIR [COMPLETION_FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
script=${2:-$root/packaging/completion/zjig.bash}
export PATH="$bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/sim-data/MB connection ENE.txt" "$work/"
cd "$work"

# shellcheck source=/dev/null
source "$script"
complete -p zjig

fail=0
# LINE, the words bash makes of it (COMP_WORDBREAKS cuts at ':' and '='),
# and the replies expected, joined by '|'.
expect() {
    local line=$1 want=$3
    read -ra COMP_WORDS <<<"$2"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zjig 2>/dev/null
    local got
    got=$(IFS='|'; echo "${COMPREPLY[*]}")
    if [[ $got == "$want" ]]; then
        echo "ok: '$line' -> $got"
    else
        echo "completion of '$line': expected '$want', got '$got'" >&2
        fail=1
    fi
}
expect "zjig ene r" "zjig ene r" "read"
expect "zjig mec e" "zjig mec e" "erase"
expect "zjig te" "zjig te" "test-connect"
expect "zjig start EN" "zjig start EN" 'ENE\ KB90XX'
expect 'zjig start "NUV' 'zjig start "NUV' '"NUVOTON jtag"|"NUVOTON spi"'
expect "zjig --port s" "zjig --port s" "serial:|sim|sim:"
expect "zjig --port sim:jig3-" "zjig --port sim : jig3-" "jig3-old"
expect "zjig --port sim:jig3,speed=r" "zjig --port sim : jig3,speed = r" "real"
expect "zjig ene read dump.bin --m" "zjig ene read dump.bin --m" "--mb|--mirrored"
expect "zjig ene read dump.bin --mb ZTB-3" "zjig ene read dump.bin --mb ZTB-3" "ZTB-300"
expect "zjig ene read dump.bin --ffc 3" "zjig ene read dump.bin --ffc 3" "30|32"
exit $fail
