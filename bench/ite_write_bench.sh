#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ITE flash write over the simulated JIG at real link speed, with the
# read-back that follows every write and with --no-verify: wall and CPU time
# of `zjig ite write`, next to the time the exchanged bytes need on a
# 921600-baud link whose bridge holds short answers for its 2 ms latency timer.
#
#   bench/ite_write_bench.sh [path/to/zjig]
#
# The pin mapping is sent first in a run of its own (not timed) and kept by
# the simulated JIG in a state folder. The simulated flash programs at once:
# what is measured is the link and the program, not the chip.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"

bench_enter_work
cp "$here/../sim-data/MB connection ITE.txt" .
port="sim:jig3,state=$work/jig"
"$zjig" --port "$port" ite apply --mb ZTI-100 >/dev/null
head -c 131072 /dev/urandom >image.bin

identify_ms=16      # the identity's bytes, held by the bridge's default latency timer
identity_bytes=17   # "M328_EPM240_v16" CR LF
chunks=1024
blocks=512

# --- the write's own exchange (third generation) ---
# PC -> JIG: B; T T; 19 x (T A reg, T D value); T Y 0 0 0; 1024 x (T w + 128 bytes); I
write_to_jig=$((1 + 2 + 19 * 6 + 5 + chunks * 130 + 1))
# JIG -> PC: identity; connect answer; 38 register answers; Y answer; 1024 chunk answers; I answer
write_to_pc=$((identity_bytes + 1 + 38 + 1 + chunks + 1))
write_answers=$((1 + 38 + 1 + chunks + 1))

# --- the read-back that follows on the same link ---
# PC -> JIG: T T; 13 x (T A reg, T D value); 512 x (T r); I
verify_to_jig=$((2 + 13 * 6 + blocks * 2 + 1))
# JIG -> PC: connect answer; 26 register answers; 512 x (256 + 'o'); I answer
verify_to_pc=$((1 + 26 + blocks * 257 + 1))
verify_answers=$((1 + 26 + blocks + 1))

echo "zjig: $zjig"
for mode in verified no-verify; do
    if [[ $mode == verified ]]; then
        to_jig=$((write_to_jig + verify_to_jig))
        to_pc=$((write_to_pc + verify_to_pc))
        round_trips=$((write_answers + verify_answers))
        args=()
    else
        to_jig=$write_to_jig
        to_pc=$write_to_pc
        round_trips=$write_answers
        args=(--no-verify)
    fi
    bench_model "$to_jig" "$to_pc" "$round_trips" "$identify_ms"
    echo
    echo "--- ite write ${args[*]:-(with its read-back)} ---"
    echo "bytes PC->JIG: $to_jig, JIG->PC: $to_pc; answers awaited: $round_trips"
    bench_time memo.txt "" "$zjig" --port "$port,speed=real" ite write image.bin "${args[@]}"
    echo "last memo lines: $(tail -n 3 memo.txt | head -n 2 | tr '\n' '|')"
    bench_report "$wire s on the wire, $latency_ms ms latency x $round_trips, $identify_ms ms identify"
done
