# SPDX-License-Identifier: GPL-3.0-or-later
# The exchange of one third-generation ENE KB90XX read with the routing left
# clear, as the ENE read benchmarks count it; sourced by them. Sets
# identify_ms, to_jig, to_pc and round_trips.

# The identity is taken as soon as its line end has come: its bytes, held by
# the bridge's default latency timer (the 2 ms timer is set only once the JIG
# is accepted). It used to cost one full 300 ms read time-out.
identify_ms=16
blocks=512
block_bytes=256
identity_bytes=17    # "M328_EPM240_v16" CR LF

# PC -> JIG: B; S R; K V; I; K R; 511 x (? N); ? X I
to_jig=$((1 + 2 + 2 + 1 + 2 + (blocks - 1) * 2 + 3))
# JIG -> PC: identity; S R answer; version; I answer; the blocks; a G per block; closing I answer
to_pc=$((identity_bytes + 1 + 1 + 1 + blocks * block_bytes + blocks + 1))
# Answers the PC waits for, each held by the latency timer: S R, K V, I,
# every block and every '?', the closing I.
round_trips=$((3 + 2 * blocks + 1))
