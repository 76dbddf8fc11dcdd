#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Nuvoton JTAG write over the simulated JIG at real link speed: wall and CPU
# time of `zjig nuvjtag write` (settings, ID check, replay of the sample
# script, the erase of 32 sectors, 512 pages of a data and a commit batch,
# then the read-back that verifies them), and of the same write with
# --no-verify, each next to the time its exchange needs on a 921600-baud
# link whose bridge holds short answers for its 2 ms latency timer.
#
#   bench/nuvjtag_write_bench.sh [path/to/zjig]
#
# The write should take about the theoretical time and only a small fraction
# of it in CPU: the waits block in the link, they do not spin.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"
source "$here/nuvjtag_model.sh"

bench_enter_work
head -c 131072 /dev/urandom >image.bin

sectors=32
# The simulated flash reports busy for one status read after a sector's
# erase (nuv-busy=1, its default): two rounds of the busy poll a sector.
poll_rounds=2

# A selector/value pair is two shifts: J d S (1 byte back), J D V (4 back).
pair_out=9
pair_in=5
# A sector: its erase batch (125 bytes, 1 back), the control read (3
# pairs), the busy poll (12 pairs a round).
sector_out=$((125 + 3 * pair_out + poll_rounds * 12 * pair_out))
sector_in=$((1 + 3 * pair_in + poll_rounds * 12 * pair_in))
sector_trips=$((1 + 3 * 2 + poll_rounds * 12 * 2))

# PC -> JIG: 3 x B; settings S R, J S, 13 x S W reg value; check J X, J 1,
# J D + 4; the script; the erase; the set-up batch; a data batch (335) and
# a commit batch (35) a page; I; closing S R, J S.
write_out=$((identifies + 2 + 2 + 13 * 4 + 2 + 2 + 6 + script_out + sectors * sector_out + 40 + pages * (335 + 35) + 1 + 4))
# JIG -> PC: the identities; one byte per settings command; check 1 + 1 + 4;
# the script's answers; the erase; one byte per batch; I; two closing answers.
write_in=$((identifies * identity_bytes + 15 + 6 + script_in + sectors * sector_in + 1 + pages * 2 + 1 + 2))
write_trips=$((15 + 3 + script_trips + sectors * sector_trips + 1 + pages * 2 + 1 + 2))
# The read-back: J R and 256 bytes a page.
verify_out=$((pages * 2))
verify_in=$((pages * page_bytes))

echo "zjig: $zjig"
for mode in verify no-verify; do
    if [[ $mode == verify ]]; then
        bench_model "$((write_out + verify_out))" "$((write_in + verify_in))" \
            "$((write_trips + pages))" "$((identifies * identify_ms))" 6
        trips=$((write_trips + pages))
        extra=()
    else
        bench_model "$write_out" "$write_in" "$write_trips" "$((identifies * identify_ms))" 6
        trips=$write_trips
        extra=(--no-verify)
    fi
    echo
    echo "write, $mode: bytes PC->JIG: $((write_out + (${#extra[@]} ? 0 : verify_out))), JIG->PC: $((write_in + (${#extra[@]} ? 0 : verify_in))); answers awaited: $trips"
    run=("$zjig" --port sim:jig3,speed=real --firmware-dir "$firmware" nuvjtag write image.bin "${extra[@]}")
    bench_time memo.txt err.txt "${run[@]}"
    echo "last memo line: $(tail -n 1 memo.txt)"
    bench_report "$wire s on the wire, $latency_ms ms latency x $trips, $identifies x $identify_ms ms identify"
done
