# SPDX-License-Identifier: GPL-3.0-or-later
# The steps every benchmark script here shares; sourced by them, not run:
# finding the zjig to measure, a scratch folder, one timed run, the
# wire-time model of an exchange, and the printed times.

# The link every model assumes: 921600 baud, 10 bit times a byte (start bit,
# 8 data bits, stop bit), and the bridge's 2 ms latency timer, which holds
# every answer the PC waits for.
baud=921600
bits_per_byte=10
latency_ms=2

bench_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Sets zjig to the program to measure, as an absolute path: the script's
# first argument ($1 here), else $ZJIG, else the release build. Ends the
# script with status 2 when there is none.
bench_find_zjig() {
    zjig="${1:-${ZJIG:-$bench_dir/../build/release/zjig}}"
    if [[ ! -x "$zjig" ]]; then
        echo "zjig not found at $zjig (build first, or pass its path)" >&2
        exit 2
    fi
    zjig="$(cd "$(dirname "$zjig")" && pwd)/$(basename "$zjig")"
}

# Makes the scratch folder $work, removed when the script ends, and works there;
# zjig's bench notebook goes there too, never into the user's own.
bench_enter_work() {
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    export XDG_DATA_HOME="$work/data-home"
}

# The model of an exchange of $1 bytes PC->JIG and $2 bytes JIG->PC with $3
# answers awaited and $4 ms of identify: sets wire (the bytes' time on the
# wire) and theory (that, a latency timer per answer and the identify), in
# seconds with $5 decimals (default 3).
bench_model() {
    local scale="${5:-3}"
    theory=$(echo "scale=$scale; ($1 + $2) * $bits_per_byte / $baud + $3 * $latency_ms / 1000 + $4 / 1000" | bc)
    wire=$(echo "scale=$scale; ($1 + $2) * $bits_per_byte / $baud" | bc)
}

# Runs the command after the first two arguments once, its output into the
# file $1 and its errors into the file $2 (empty: they stay on the
# terminal), and sets wall, user and sys to its times in seconds; also
# writes them to times.txt as one line. The wall time is taken to the
# microsecond from bash's clock (an EDID read's model is 23 ms: the 10 ms
# steps of time(1)'s %e cannot judge it); the CPU times are time(1)'s.
bench_time() {
    local out="$1" start end
    if [[ -n "$2" ]]; then exec 4>"$2"; else exec 4>&2; fi
    shift 2
    start=$EPOCHREALTIME
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f "%U %S" -o cpu.txt "$@" >"$out" 2>&4 || true
    else
        local TIMEFORMAT="%3U %3S"
        { time "$@" >"$out" 2>&4 || true; } 2>cpu.txt
    fi
    end=$EPOCHREALTIME
    exec 4>&-
    # time(1) puts "Command exited with non-zero status N" first.
    read -r user sys < <(tail -n 1 cpu.txt)
    wall=$(echo "scale=6; ${end/[.,]/.} - ${start/[.,]/.}" | bc)
    echo "$wall $user $sys" >times.txt
}

# Prints the timed run's wall and CPU time next to the model's time; $1
# says what the model's time is made of.
bench_report() {
    local cpu
    cpu=$(echo "scale=2; $user + $sys" | bc)
    printf 'wall time:        %8.3f s\n' "$wall"
    printf 'CPU time:         %8.2f s (user %s s, system %s s)\n' "$cpu" "$user" "$sys"
    printf 'theoretical time: %8.3f s (%s)\n' "$theory" "$1"
}

# The median of the numbers on standard input, one a line.
bench_median() {
    sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'
}
