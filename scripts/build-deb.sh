#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages into build/deb/: zjig (the command line, its
# manual page and completion, the udev rules, the simulator's samples) and
# zentravox-jig (the desktop program). The build takes dpkg-buildflags'
# hardening (bindnow, fortify, PIE); the binaries are stripped, the manual
# pages and changelog compressed, and every file dated from the newest entry
# of packaging/changelog (SOURCE_DATE_EPOCH), so two builds of one release
# are the same. Then lintian checks both packages: any error or warning fails.
#
#   scripts/build-deb.sh            (ZJIG_LINTIAN=0 leaves lintian out)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

changelog=packaging/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
project=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ "$upstream" != "$project" ]]; then
    echo "error: $changelog is at $version but CMakeLists.txt at $project: add a changelog entry" >&2
    exit 1
fi
if ! grep -q "<release version=\"$upstream\"" packaging/zentravox-jig.metainfo.xml; then
    echo "error: packaging/zentravox-jig.metainfo.xml has no <release version=\"$upstream\">" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
arch=$(dpkg --print-architecture)
jobs=${ZJIG_JOBS:-2}

echo "== Building $version with dpkg-buildflags (hardening=+all)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=build/deb-build
# Always from scratch: a build folder updated in place can order the objects
# of its static libraries differently, and with them the programs' bytes.
rm -rf "$build"
# dpkg-buildflags' CFLAGS carry -O2 -g; NDEBUG comes from the build type.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DZJIG_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

out=build/deb
work=$out/work
rm -rf "$out"
mkdir -p "$work/debian"
cp packaging/control "$work/debian/control"
cp "$changelog" "$work/debian/changelog"
umask 022

stage() {  # package component
    local package=$1 component=$2
    local dest=$root/$work/$package
    DESTDIR="$dest" cmake --install "$build" --prefix /usr --component "$component" >/dev/null
    # Stripped as dh_strip does: no symbols, no .comment or .note sections.
    for binary in "$dest"/usr/bin/*; do
        strip --strip-all --remove-section=.comment --remove-section=.note "$binary"
    done
    gzip -9n "$dest"/usr/share/man/man1/*.1
    local doc=$dest/usr/share/doc/$package
    mkdir -p "$doc"
    cp packaging/copyright "$doc/copyright"
    gzip -9n <"$changelog" >"$doc/changelog.Debian.gz"
    install -D -m 0644 "packaging/lintian/$package" "$dest/usr/share/lintian/overrides/$package"
    chmod -R u=rwX,go=rX "$dest"
    chmod 0755 "$dest"/usr/bin/*
}
stage zjig zjig
stage zentravox-jig desktop

# The udev rules are in zjig: its postinst applies them to a JIG already
# plugged in. There is no postrm: udevd sees for itself that a rules file
# went, and a package without one leaves nothing in dpkg's database once
# removed.
mkdir -p "$work/zjig/DEBIAN"
install -m 0755 packaging/postinst "$work/zjig/DEBIAN/"

debs=()
for package in zjig zentravox-jig; do
    dest=$work/$package
    mkdir -p "$dest/DEBIAN"
    (
        cd "$work"
        rm -f debian/substvars
        dpkg-shlibdeps -Tdebian/substvars "$package"/usr/bin/*
        dpkg-gencontrol -p"$package" -P"$package" -Tdebian/substvars -fdebian/files
    )
    (cd "$dest" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    chmod 0644 "$dest/DEBIAN/control" "$dest/DEBIAN/md5sums"
    find "$dest" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
    deb=$out/${package}_${version}_${arch}.deb
    dpkg-deb --root-owner-group -Zxz --build "$dest" "$deb" >/dev/null
    debs+=("$deb")
    echo "== $deb"
    dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
done

if [[ "${ZJIG_LINTIAN:-1}" != "0" ]]; then
    echo "== lintian"
    # Errors and warnings fail; infos and pedantic notes are shown.
    lintian --info --fail-on error,warning "${debs[@]}"
    echo "lintian: no errors, no warnings"
fi
