#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ENE KB90XX write with its verification over the simulated JIG at real link
# speed: wall and CPU time of `zjig ene write` (third generation: every block
# sent, then the whole flash read back and compared), next to the time the
# exchanged bytes need on a 921600-baud link whose bridge holds short answers
# for its 2 ms latency timer.
#
#   bench/ene_write_bench.sh [path/to/zjig]
#
# The simulated controller programs its flash at once; a real one adds its
# own erase and programming time to the JIG's answers.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"

bench_enter_work

# --- the exchange of a third-generation write with the routing left clear ---
identify_ms=16
blocks=512
block_bytes=256
identity_bytes=17    # "M328_EPM240_v16" CR LF

# PC -> JIG: B; S R; K V; K W; 512 blocks with 511 N between them; X;
# K R; 511 x R; X; I
to_jig=$((1 + 2 + 2 + 2 + blocks * block_bytes + (blocks - 1) + 1 + 2 + (blocks - 1) + 1 + 1))
# JIG -> PC: identity; S R answer; version; a request and an answer per
# block; the read-back's blocks; the closing I answer
to_pc=$((identity_bytes + 1 + 1 + 2 * blocks + blocks * block_bytes + 1))
# Answers the PC waits for, each held by the latency timer: S R, K V, each
# block's request and answer, each read-back block, the closing I.
round_trips=$((2 + 2 * blocks + blocks + 1))

bench_model "$to_jig" "$to_pc" "$round_trips" "$identify_ms"

echo "zjig: $zjig"
echo "bytes PC->JIG: $to_jig, JIG->PC: $to_pc; answers awaited: $round_trips"

# The image: one pass of the simulated flash's own pattern would do; any
# 128 KB file with differing blocks shows a lost or repeated block.
head -c 131072 /dev/urandom >image.bin
bench_time memo.txt "" "$zjig" --port sim:jig3,speed=real ene write image.bin

echo "last memo lines: $(tail -n 2 memo.txt | head -n 1)"
bench_report "$wire s on the wire, $latency_ms ms latency x $round_trips, $identify_ms ms identify"
