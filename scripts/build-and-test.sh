#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the folder layers and control names, builds in Release and runs
# every test, runs each fuzzer for a short while (ZJIG_FUZZ=0 skips it, and
# ZJIG_FUZZ_SECONDS sets the time per fuzzer), then runs the tests again under
# AddressSanitizer+UBSan and under ThreadSanitizer. ZJIG_SANITIZERS=0 skips
# the sanitizer passes. Last, scripts/build-windows.sh cross-builds zjig.exe
# and the non-GUI tests for Windows and runs them under wine (ZJIG_WINDOWS=0
# skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== Layers and control names"
python3 scripts/check_layers_test.py
python3 scripts/check_layers.py

echo "== License lines"
python3 scripts/spdx_test.py
python3 scripts/spdx.py --check

echo "== Release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== Install into a scratch prefix: manual pages, completion, metainfo"
scripts/check-install.sh build/release

echo "== Debian packages and lintian"
scripts/build-deb.sh

if [ "${ZJIG_FUZZ:-1}" != "0" ]; then
    scripts/fuzz.sh "${ZJIG_FUZZ_SECONDS:-20}"
fi

if [ "${ZJIG_SANITIZERS:-1}" != "0" ]; then
    # The desktop windows stay out of the sanitizer passes: Qt's own
    # libraries are not built with the sanitizers and only add noise.
    for preset in asan tsan; do
        echo "== $preset build and tests"
        cmake --preset "$preset" -DZJIG_BUILD_GUI=OFF >/dev/null
        cmake --build --preset "$preset" -j"$jobs"
        ctest --preset "$preset" -j"$jobs"
    done
fi

if [ "${ZJIG_WINDOWS:-1}" != "0" ]; then
    echo "== Windows build, tests under wine, release zip"
    scripts/build-windows.sh
fi
