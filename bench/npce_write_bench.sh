#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Nuvoton SPI write over the simulated JIG at real link speed: wall and CPU
# time of `zjig npce write` (erase, blank check, 512 chunks, and the verify
# that reads the whole flash back), next to the time the exchanged bytes
# need on a 921600-baud link whose bridge holds short answers for its 2 ms
# latency timer.
#
#   bench/npce_write_bench.sh [path/to/zjig]
#
# The write should take about the theoretical time and only a small fraction
# of it in CPU: the waits block in the link, they do not spin.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"

bench_enter_work

# --- the exchange of a third-generation write and its verify ---
identify_ms=16       # the identity, held by the bridge's default latency timer
identity_bytes=17    # "M328_EPM240_v16" CR LF
chunks=512
chunk_bytes=256
blocks=256
block_bytes=512

# PC -> JIG: B; N Z; I; N e; N x; N w + chunk; 511 x (w + chunk); 07h;
# N r; 255 x r; -; I
to_jig=$((1 + 2 + 1 + 2 + 2 + 1 + chunks * (1 + chunk_bytes) + 1 + 1 + blocks + 1 + 1))
# JIG -> PC: identity; flash ID (4); I answer; erase (2); blank check (2);
# '*' and the result of every chunk; 07h answer; the blocks; '-' answer (2);
# closing I answer
to_pc=$((identity_bytes + 4 + 1 + 2 + 2 + chunks * 2 + 1 + blocks * block_bytes + 2 + 1))
# Answers the PC waits for, each held by the latency timer: the flash ID, its
# I, the erase, the blank check, two per chunk, the 07h answer, every block,
# the '-' answer and the closing I.
round_trips=$((1 + 1 + 1 + 1 + chunks * 2 + 1 + blocks + 1 + 1))

bench_model "$to_jig" "$to_pc" "$round_trips" "$identify_ms"

echo "zjig: $zjig"
echo "bytes PC->JIG: $to_jig, JIG->PC: $to_pc; answers awaited: $round_trips"

head -c $((chunks * chunk_bytes)) /dev/urandom >image.bin
bench_time memo.txt "" "$zjig" --port sim:jig3,speed=real npce write image.bin

echo "last memo lines: $(tail -n 2 memo.txt | head -n 1)"
bench_report "$wire s on the wire, $latency_ms ms latency x $round_trips, $identify_ms ms identify"
