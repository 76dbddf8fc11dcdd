#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Release build into a scratch prefix and checks what a
# technician gets: the programs and their version, the manual pages (every
# command's options, no warning from man), the bash completion, the desktop
# entry, icon and AppStream metainfo, the udev rules, and the sample
# simulator files found through the firmware search order. The Debian
# packages are scripts/build-deb.sh's.
#
#   scripts/check-install.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() {
    if [[ ! -e "$prefix/$1" ]]; then
        echo "missing after install: $1" >&2
        fail=1
    fi
}
for f in bin/zjig bin/zentravox-jig share/man/man1/zjig.1 share/man/man1/zentravox-jig.1 \
         share/applications/zentravox-jig.desktop \
         share/icons/hicolor/scalable/apps/zentravox-jig.svg \
         share/metainfo/invalid.zentravox.jig.metainfo.xml \
         share/bash-completion/completions/zjig share/zsh/vendor-completions/_zjig \
         lib/udev/rules.d/60-zentravox-jig.rules \
         share/zentravox-jig/sim-firmware/JFW_COMMON.hex \
         share/zentravox-jig/sim-firmware/JFW_JIG3.vss \
         "share/zentravox-jig/sim-data/MB connection ENE.txt"; do
    expect "$f"
done
[[ $fail -eq 0 ]] || exit 1

check() {  # what, expected text, command... (which must also succeed)
    local what="$1" want="$2"
    shift 2
    local got status=0
    got=$("$@" 2>&1) || status=$?
    if [[ $status -ne 0 || "$got" != *"$want"* ]]; then
        echo "$what: expected \"$want\" and exit status 0, got $status:" >&2
        echo "$got" >&2
        exit 1
    fi
    echo "ok: $what"
}
cd "$work"
check "zjig --version" "zjig $version" "$prefix/bin/zjig" --version
check "zentravox-jig --version" "zentravox-jig $version" "$prefix/bin/zentravox-jig" --version
# The manual pages render without a warning (as lintian reads them), and
# zjig's shows the options of the commands two levels down.
for page in zjig zentravox-jig; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    if [[ -n "$warnings" ]]; then
        echo "man reports on $page.1:" >&2
        echo "$warnings" >&2
        exit 1
    fi
done
manual=$(MANWIDTH=200 man -l "$prefix/share/man/man1/zjig.1" 2>/dev/null)
for option in --port --firmware-dir --mb --ffc --mirrored --info --erase --verify --decode \
              --seconds --buzzer-off --pin --reversed --lang --script --help-sim \
              "zjig ene read" "EXIT STATUS" "EXAMPLES" "jig3-old"; do
    if [[ "$manual" != *"$option"* ]]; then
        echo "the manual page of zjig does not show $option" >&2
        exit 1
    fi
done
echo "ok: manual pages"
check "installed zjig test-connect" "PROG version FW -> M328_EPM240_v16" \
    "$prefix/bin/zjig" --port sim test-connect
# No firmware beside the program and none in the user's data folder: the
# simulated second-generation JIG gets the sample firmware from share/.
check "sample firmware through the search order" "Exit from BOOT and RUN" \
    env XDG_DATA_HOME="$work/xdg" "$prefix/bin/zjig" --port sim:jig2 start "MEC jtag"
desktop-file-validate "$prefix/share/applications/zentravox-jig.desktop"
echo "ok: desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/invalid.zentravox.jig.metainfo.xml"
echo "ok: AppStream metainfo"
cd - >/dev/null
scripts/check-completion.sh "$prefix/bin" "$prefix/share/bash-completion/completions/zjig"
