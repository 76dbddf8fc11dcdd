#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A read confirmed by a second read, and a verify against a file, over the
# simulated JIG at real link speed: `zjig ene read --twice` should take about
# twice the wire time of one ENE read (each read connects and identifies the
# JIG again), `zjig ene verify` about once, and the comparison itself nothing
# worth measuring next to the link.
#
#   bench/ene_read_twice_bench.sh [path/to/zjig]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"

bench_enter_work

# One third-generation read with the routing left clear.
source "$here/ene_read_model.sh"

echo "zjig: $zjig"

echo "== read --twice (model: two reads)"
bench_model $((2 * to_jig)) $((2 * to_pc)) $((2 * round_trips)) $((2 * identify_ms))
bench_time memo.txt err.txt "$zjig" --port sim:jig3,speed=real ene read dump.bin --twice
echo "file: $(stat -c %s dump.bin) bytes; $(grep 'the two reads are equal' err.txt)"
bench_report "two reads: $wire s on the wire, $latency_ms ms latency x $((2 * round_trips))"

echo "== verify (model: one read)"
bench_model "$to_jig" "$to_pc" "$round_trips" "$identify_ms"
bench_time memo.txt err.txt "$zjig" --port sim:jig3,speed=real ene verify dump.bin
echo "$(grep 'the chip holds' err.txt)"
bench_report "one read: $wire s on the wire, $latency_ms ms latency x $round_trips"
