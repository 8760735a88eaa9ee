#!/usr/bin/env bash
# Builds libusb-1.0 for Windows (static, MinGW-w64) from Debian's own source package, once:
# the result stays in build/mingw-libusb-<arch> and a second run does nothing.
# Usage: scripts/mingw-libusb.sh x86_64|i686
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
prefix=$PWD/build/mingw-libusb-$arch
[ -f "$prefix/lib/libusb-1.0.a" ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
# apt-get source needs a deb-src entry for the archive the machine already uses.
if ! grep -rqs '^Types: *deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  src=$(grep -rhs -m1 '^URIs:' /etc/apt/sources.list.d/debian.sources | awk '{print $2}')
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vorn-debsrc.sources >/dev/null <<SRC
Types: deb-src
URIs: ${src:-http://deb.debian.org/debian}
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
fi

work=$PWD/build/mingw-libusb-src
mkdir -p "$work"
if [ ! -d "$work/source" ]; then
  (cd "$work" && apt-get source -q --download-only libusb-1.0 >/dev/null 2>&1 && \
    mkdir source && tar -xjf libusb-1.0_*.orig.tar.bz2 -C source --strip-components=1)
fi
rm -rf "$work/$arch" && mkdir -p "$work/$arch"
cd "$work/$arch"
../source/configure -q --host="$arch-w64-mingw32" --prefix="$prefix" --enable-static --disable-shared \
  CC="$arch-w64-mingw32-gcc-posix" >/dev/null
# libusb's own warnings stay in the log unless the build fails.
make -s -j"$(nproc)" >build.log 2>&1 || { cat build.log; exit 1; }
make -s install >/dev/null
echo "libusb for Windows ($arch) in $prefix"
