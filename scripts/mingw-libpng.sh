#!/usr/bin/env bash
# Builds libpng for Windows (static, MinGW-w64) from Debian's own libpng1.6 source package,
# once: the result stays in build/mingw-libpng-<arch> and a second run does nothing. It
# links Debian's MinGW zlib (libz-mingw-w64-dev), which the cross compiler finds by itself.
# Usage: scripts/mingw-libpng.sh x86_64|i686
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
prefix=$PWD/build/mingw-libpng-$arch
[ -f "$prefix/lib/libpng16.a" ] && exit 0
# shellcheck source=lib/debsource.sh
. scripts/lib/debsource.sh
mingw_autotools libpng1.6 "$arch" "$prefix"
