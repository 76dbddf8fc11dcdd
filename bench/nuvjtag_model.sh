# SPDX-License-Identifier: GPL-3.0-or-later
# What the two Nuvoton JTAG benchmarks share; sourced by them after
# bench_lib.sh, not run: the sample script, the connections of a visit
# (settings, check, then the read or the write) and the model of the
# script's replay.

firmware="$(cd "$bench_dir/../sim-firmware" && pwd)"
script="$firmware/NUVOTON.vss"

# The identity is taken as soon as its line end has come: its bytes, held by
# the bridge's default 16 ms latency timer (the 2 ms one is set only once the
# JIG is accepted).
identify_ms=16
identifies=3         # settings, check, read or write: one connection each
identity_bytes=17    # "M328_EPM240_v16" CR LF
pages=512
page_bytes=256

# The script's shifts: bytes out, bytes back, answers awaited.
read -r script_out script_in script_trips < <(tr -d '\r' <"$script" | awk '
    function shift(o, i) { out += o; back += i; trips++ }
    /^i/ { shift(3, 1); next }
    /^D/ { shift(6, 4); next }
    /^d/ {
        if (length($0) < 7) { shift(3, 1); next }
        if (length($0) >= 18 && substr($0, 16, 1) == " " && substr($0, 17, 2) ~ /^[0-9A-F][0-9A-F]$/) {
            shift(8, 1); next
        }
        shift(3, 1); if (length($0) > 7) shift(6, 4); next
    }
    END { print out + 0, back + 0, trips + 0 }')
