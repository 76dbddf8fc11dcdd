#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, on Linux: cross-builds zjig.exe (static, one file) and
# the non-GUI test programs with MinGW-w64, runs the tests under wine (the
# COM-port tests against two pseudo-terminals joined by socat and mapped as
# COM5 and COM6), takes zjig.exe from the release folder through a
# write-then-read round trip of every mode on the simulated JIG with an image
# full of 1Ah and CR LF bytes, and makes build/zjig-<version>-windows-x64.zip.
# The desktop program needs a Qt kit for Windows, which Debian has not: see
# README.md ("Windows").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

packages=(cmake ninja-build python3 g++-mingw-w64-x86-64-posix wine wine64 googletest
          libcli11-dev socat zip nsis)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=$root/build/windows
# The bench notebook links SQLite: the Windows kit's static library for
# MinGW (ZJIG_WINDOWS_KIT names the kit's archive), unpacked into build/.
kit_archive=${ZJIG_WINDOWS_KIT:-$root/../shared/kits/windows-x64-kit.tar.xz}
kit=$root/build/windows-x64-kit
if [ ! -f "$kit/sqlite/lib/libsqlite3.a" ]; then
    [ -f "$kit_archive" ] || { echo "no Windows kit at $kit_archive (ZJIG_WINDOWS_KIT)" >&2; exit 1; }
    echo "== Windows kit: $kit_archive"
    mkdir -p "$root/build"
    tar -C "$root/build" -xJf "$kit_archive"
fi
echo "== Windows cross build (MinGW-w64)"
cmake --preset windows-cross -DSQLite3_INCLUDE_DIR="$kit/sqlite/include" \
    -DSQLite3_LIBRARY="$kit/sqlite/lib/libsqlite3.a" >/dev/null
cmake --build --preset windows-cross -j"$jobs"

# A wine prefix of the build's own; no Mono or Gecko is wanted.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== wine prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi

# Two pseudo-terminals joined like a null-modem cable, as COM5 and COM6.
scratch=$(mktemp -d)
socat_pid=""
cleanup() {
    [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
socat pty,raw,echo=0,link="$scratch/com-a" pty,raw,echo=0,link="$scratch/com-b" &
socat_pid=$!
for _ in $(seq 50); do
    [ -e "$scratch/com-a" ] && [ -e "$scratch/com-b" ] && break
    sleep 0.1
done
ln -sfn "$scratch/com-a" "$WINEPREFIX/dosdevices/com5"
ln -sfn "$scratch/com-b" "$WINEPREFIX/dosdevices/com6"
export ZJIG_COM_PAIR=COM5,COM6

echo "== Windows tests under wine"
ctest --preset windows-cross -j"$jobs"

echo "== Release folder"
version=$(sed -n 's/^project(ZentravoxJig VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=zjig-$version-windows-x64
stage=$root/build/windows-release
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
# The installer script must stay buildable: made here from the same folder
# (without the desktop program, which needs Qt for Windows).
makensis -V2 -DVERSION="$version" -DSTAGE="$stage/$name" \
    -DOUTFILE="$stage/zjig-installer-check.exe" windows/installer.nsi
rm -f "$stage/zjig-installer-check.exe"
(cd "$stage" && rm -f "$root/build/$name.zip" && zip -qr "$root/build/$name.zip" "$name")
echo "build/$name.zip"

echo "== zjig.exe from the release folder"
exe="$stage/$name/zjig.exe"
python3 scripts/windows_round_trips.py "$exe" "$root"
