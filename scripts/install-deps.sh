#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build needs, only when one is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libcli11-dev qt6-base-dev libgl1-mesa-dev xvfb xauth python3
          desktop-file-utils file dpkg-dev clang libclang-rt-14-dev
          libftdi1-dev libsqlite3-dev lintian appstream man-db
          # A desktop's usual fonts, so that a test that depends on the faces a
          # machine has fails here first: fontconfig prefers Noto Sans Mono
          # (no fixed-width flag) for "monospace" once it is installed, and the
          # languages of the desktop program want a CJK face.
          fonts-dejavu-core fonts-noto-mono fonts-urw-base35 fonts-noto-cjk)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
