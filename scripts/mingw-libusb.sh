#!/usr/bin/env bash
# Builds libusb-1.0 for Windows (static, MinGW-w64) from Debian's own source package, once:
# the result stays in build/mingw-libusb-<arch> and a second run does nothing.
# Usage: scripts/mingw-libusb.sh x86_64|i686
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
prefix=$PWD/build/mingw-libusb-$arch
[ -f "$prefix/lib/libusb-1.0.a" ] && exit 0
# shellcheck source=lib/debsource.sh
. scripts/lib/debsource.sh
mingw_autotools libusb-1.0 "$arch" "$prefix"
