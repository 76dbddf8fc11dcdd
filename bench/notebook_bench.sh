#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bench notebook's cost: what recording adds to a job, and how long
# `zjig history` takes over a notebook of 100 000 jobs.
#
#   bench/notebook_bench.sh [path/to/zjig] [runs]
#
# 1. An NPCE read over the simulated JIG at full speed, `runs` times with
#    --no-notebook and `runs` times recording into one notebook (the first
#    run opens a new one and archives the dump; the others find it, look
#    its hash up and add their job), median wall time of each; the
#    difference is what recording adds (the aim: at most 50 ms).
# 2. 100 000 jobs put into one notebook (made by zjig, filled with python3's
#    sqlite3 through bound values), then `zjig history` as lines, as JSON and
#    filtered by a board, median of 5 runs each (the aim: under 0.5 s).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
bench_find_zjig "${1:-}"
runs="${2:-10}"

bench_enter_work


echo "zjig: $zjig"
echo "== recording a job (npce read, sim:jig3 at full speed, $runs runs each)"
: >plain.txt
: >recorded.txt
for ((i = 0; i < runs; i++)); do
    bench_time memo.txt err.txt "$zjig" --port sim:jig3 --no-notebook npce read "plain$i.bin"
    echo "$wall" >>plain.txt
    bench_time memo.txt err.txt "$zjig" --port sim:jig3 --notebook nb/notebook.sqlite \
        --board "BENCH-$i" npce read "dump$i.bin"
    echo "$wall" >>recorded.txt
done
plain=$(bench_median <plain.txt)
recorded=$(bench_median <recorded.txt)
printf 'without the notebook (median): %8.3f s\n' "$plain"
printf 'recording (median):            %8.3f s\n' "$recorded"
printf 'recording adds:                %8.0f ms (aim: at most 50 ms)\n' \
    "$(echo "($recorded - $plain) * 1000" | bc)"

echo "== zjig history over 100 000 jobs"
python3 - nb/notebook.sqlite <<'PY'
import sqlite3, sys, random
db = sqlite3.connect(sys.argv[1])
random.seed(1)
rows = []
for i in range(100000 - db.execute("SELECT COUNT(*) FROM jobs").fetchone()[0]):
    sha = "%064x" % random.getrandbits(256)
    rows.append(("%032x" % random.getrandbits(128), random.choice(["read", "write", "verify"]),
                 random.choice(["ene", "npce", "mec", "ite", "nuvjtag", "edid"]),
                 "BOARD-%d" % (i % 2000), "dump%d.bin" % i, 131072, sha,
                 random.choice(["succeeded"] * 9 + ["failed"]),
                 "2026-%02d-%02dT12:00:00Z" % (1 + i % 12, 1 + i % 28), "2026-01-01T12:00:05Z",
                 "4.10", "sim"))
db.executemany("INSERT INTO jobs (uid, operation, mode, board, file, content_size, content_sha256,"
               " outcome, started, ended, version, port_kind) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", rows)
db.commit()
print("jobs in the notebook:", db.execute("SELECT COUNT(*) FROM jobs").fetchone()[0])
PY
time_history() {
    : >history.txt
    for ((i = 0; i < 5; i++)); do
        bench_time out.txt err.txt "$zjig" --notebook nb/notebook.sqlite history "$@"
        echo "$wall" >>history.txt
    done
    printf '%-28s %8.3f s (median of 5; %s lines)\n' "history $*" "$(bench_median <history.txt)" \
        "$(wc -l <out.txt)"
}
time_history
time_history --json
time_history --board BOARD-7
time_history --failed --since 2026-06-01
