#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bridge backends at real link speed: an ENE KB90XX read and a Nuvoton
# JTAG write through each bridge library zjig can load, against the link's
# wire-time model, and the CPU each backend spends while the JIG is silent.
#
#   bench/bridge_bench.sh [path/to/zjig]
#
# The bridge libraries are the stand-ins the build makes beside zjig
# (tests/bridges/d2xx/libftd2xx.so, tests/bridges/libftdi/libftdi1.so.2),
# each backed by the simulated JIG at real link speed and loaded through
# LD_LIBRARY_PATH in place of the real one; the serial backend runs on a
# pseudo-terminal with the simulated JIG behind it
# (tests/bridges/serial/zjig_sim_pty). `sim` (zjig's in-process simulated
# JIG, no bridge) is shown for reference. A backend whose stand-in is missing
# is left out.
#
# The model is taken from the exchange itself: the stand-in counts every byte
# each way (ten bit times each at the line speed) and every answer the PC
# waited for (held by the bridge's latency timer in force then: 16 ms for the
# identity, 2 ms once the JIG is accepted). Ratio = wall time / model; the
# last line is the worst ratio over the bridge backends.
#
# "waiting" runs the ENE read against a JIG whose CPLD never answers, with
# --timeout 3: three seconds of waiting for one answer; its CPU time over its
# wall time is what the backend's wait costs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"
firmware="$(cd "$here/../sim-firmware" && pwd)"
bridges="$(dirname "$zjig")/tests/bridges"

bench_enter_work
head -c 131072 /dev/urandom >image.bin

backends=(sim)
[[ -f "$bridges/d2xx/libftd2xx.so" ]] && backends+=(d2xx)
[[ -f "$bridges/libftdi/libftdi1.so.2" ]] && backends+=(ftdi)
[[ -x "$bridges/serial/zjig_sim_pty" ]] && backends+=(serial)

# Runs zjig over backend $1 with the simulated JIG's options $2 and the
# remaining arguments; stdout into memo.txt, stderr into err.txt, the link
# model's counts into traffic.txt; sets wall, user, sys.
run_over() {
    local backend="$1" options="$2"
    shift 2
    rm -f traffic.txt
    case "$backend" in
        sim)
            bench_time memo.txt err.txt "$zjig" --port "sim:$options" "$@" || true ;;
        d2xx)
            bench_time memo.txt err.txt env LD_LIBRARY_PATH="$bridges/d2xx" \
                ZJIG_FAKE_D2XX_JIGS="sim=$options" ZJIG_FAKE_TRAFFIC="$PWD/traffic.txt" \
                "$zjig" --port d2xx "$@" || true ;;
        ftdi)
            bench_time memo.txt err.txt env LD_LIBRARY_PATH="$bridges/libftdi" \
                ZJIG_FAKE_LIBFTDI_JIGS="sim=$options" ZJIG_FAKE_TRAFFIC="$PWD/traffic.txt" \
                "$zjig" --port ftdi "$@" || true ;;
        serial)
            # The kernel's serial driver is played by a pseudo-terminal with
            # the simulated JIG behind it (its latency timer at 2 ms, as the
            # package's udev rule sets it).
            : >pty.txt
            ZJIG_FAKE_TRAFFIC="$PWD/traffic.txt" "$bridges/serial/zjig_sim_pty" "$options" \
                >pty.txt 2>&1 &
            local helper=$! node=""
            for _ in $(seq 100); do
                node=$(head -n 1 pty.txt || true)
                [[ -n "$node" ]] && break
                sleep 0.05
            done
            bench_time memo.txt err.txt "$zjig" --port "serial:$node" "$@" || true
            kill "$helper"
            wait "$helper" || true ;;
    esac
    # /usr/bin/time puts "Command exited with non-zero status N" first.
    read -r wall user sys < <(tail -n 1 times.txt)
}

# Sums the stand-in's counts: sets out_bytes, in_bytes, answers, model (s).
read_traffic() {
    read -r out_bytes in_bytes answers model < <(awk '
        { for (i = 1; i <= NF; i++) { split($i, kv, "="); sum[kv[1]] += kv[2] } }
        END { printf "%d %d %d %.3f\n", sum["to_jig"], sum["to_pc"], sum["answers"], sum["model_us"] / 1e6 }
    ' traffic.txt 2>/dev/null || echo "0 0 0 0")
}

worst=0
declare -A model_of

operation() {
    local name="$1"
    shift
    echo "$name:"
    for backend in "${backends[@]}"; do
        run_over "$backend" "jig3,speed=real" "$@"
        local cpu ratio note=""
        cpu=$(echo "scale=2; $user + $sys" | bc)
        if [[ "$backend" != sim ]]; then
            read_traffic
            [[ -n "${model_of[$name]:-}" ]] || model_of[$name]=$model
            note="($out_bytes B out, $in_bytes B in, $answers answers)"
        fi
        local m="${model_of[$name]:-0}"
        if [[ "$m" == 0 || "$m" == 0.000 ]]; then
            ratio="-"
        else
            ratio=$(echo "scale=3; $wall / $m" | bc)
            if [[ "$backend" != sim ]] && (($(echo "$ratio > $worst" | bc))); then worst=$ratio; fi
        fi
        printf '  %-6s wall %6.2f s  CPU %5.2f s  model %6.3f s  ratio %5s  %s\n' \
            "$backend" "$wall" "$cpu" "$m" "$ratio" "$note"
        if ! grep -q -e "completed successfully" -e "complete!" memo.txt; then
            echo "    (did not succeed: $(tail -n 1 err.txt))"
        fi
    done
}

echo "zjig: $zjig"
# The bridge backends run first so that the in-process reference has a model.
backends=("${backends[@]:1}" sim)
operation "ENE read" ene read dump.bin
operation "Nuvoton JTAG write" --firmware-dir "$firmware" nuvjtag write image.bin \
    --script "$firmware/NUVOTON.vss"

echo "CPU while waiting (3 s for an answer that never comes):"
for backend in "${backends[@]}"; do
    run_over "$backend" "jig3,speed=real,cpld=silent" --timeout 3 ene read dump.bin
    cpu=$(echo "scale=3; $user + $sys" | bc)
    share=$(echo "scale=1; 100 * $cpu / $wall" | bc)
    printf '  %-6s wall %5.2f s  CPU %5.2f s  %5s %% of a core\n' "$backend" "$wall" "$cpu" "$share"
done
echo "worst ratio: $worst"
