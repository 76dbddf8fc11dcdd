#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# MEC16xx write over the simulated JIG at real link speed, as the window's
# WRITE does it: the main flash erased first, the 768 chunks programmed, then
# the flash read back and compared. Wall and CPU time of `zjig mec write
# --erase`, next to the time the exchanged bytes need on a 921600-baud link
# whose bridge holds each awaited answer for its 2 ms latency timer; and the
# same write with --no-verify, to show what the read-back costs.
#
#   bench/mec_write_bench.sh [path/to/zjig]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"

bench_enter_work

identify_ms=16
identity_bytes=17    # "M328_EPM240_v16" CR LF
reg_read=8           # M r and six address characters
reg_write=16         # M w, six address and eight value characters
chunks=768
chunk_bytes=256
blocks=192
block_bytes=1025     # 1024 data bytes and the status byte
busy_polls=3         # status reads until the simulated erase is over

# --- the erase: 1, j, the status, three writes, the polls, three writes, I, 0
erase_out=$((1 + 1 + reg_read + 3 * reg_write + busy_polls * reg_read + 3 * reg_write + 1 + 1))
erase_in=$((1 + 4 + 5 + 3 + busy_polls * 5 + 3 + 1))
erase_waits=$((1 + 1 + 1 + 3 + busy_polls + 3 + 1))
# --- the write: 1, j, the status, three writes, W, the chunks with N between, X, three writes
write_out=$((1 + 1 + reg_read + 3 * reg_write + 1 + chunks * chunk_bytes + (chunks - 1) + 1 + 3 * reg_write))
write_in=$((1 + 4 + 5 + 3 + chunks + chunks + 3))  # a ready byte and a 'G' a chunk
write_waits=$((1 + 1 + 1 + 3 + chunks + chunks + 3))
# --- the read-back: two writes, M R 000000, N between the blocks, X, three writes
verify_out=$((2 * reg_write + 8 + (blocks - 1) + 1 + 3 * reg_write))
verify_in=$((2 + blocks * block_bytes + 3))
verify_waits=$((2 + blocks + 3))
# --- B; the end: I and its answer, J 1, J S and theirs
end_out=$((1 + 1 + 2 * 2))
end_in=$((identity_bytes + 1 + 2))
end_waits=$((1 + 2))

image="$work/image.bin"
head -c 196608 /dev/urandom >"$image"

run() {  # $1: label, $2: with the read-back (1) or not (0), then zjig's own arguments
    local label="$1" verify="$2"
    shift 2
    local to_jig=$((erase_out + write_out + end_out))
    local to_pc=$((erase_in + write_in + end_in))
    local waits=$((erase_waits + write_waits + end_waits))
    if [[ "$verify" == 1 ]]; then
        to_jig=$((to_jig + verify_out))
        to_pc=$((to_pc + verify_in))
        waits=$((waits + verify_waits))
    fi
    bench_model "$to_jig" "$to_pc" "$waits" "$identify_ms"
    echo "== $label"
    echo "bytes PC->JIG: $to_jig, JIG->PC: $to_pc; answers awaited: $waits"
    bench_time memo.txt errors.txt "$zjig" --port sim:jig3,speed=real "$@"
    echo "last lines: $(grep -E 'Verify FLASH|Write FLASH complete' memo.txt | tr '\n' '|')"
    bench_report "$wire s on the wire, $latency_ms ms latency x $waits, $identify_ms ms identify"
}

echo "zjig: $zjig"
run "erase, write and read back (the window's WRITE as it comes)" 1 mec write "$image" --erase
run "erase and write, --no-verify" 0 mec write "$image" --erase --no-verify
