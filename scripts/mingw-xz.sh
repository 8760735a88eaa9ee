#!/usr/bin/env bash
# Builds liblzma for Windows (static, MinGW-w64) from Debian's own xz-utils source package,
# once: the result stays in build/mingw-xz-<arch> and a second run does nothing. Only the
# library: the resource pack's decoder is all the window needs.
# Usage: scripts/mingw-xz.sh x86_64|i686
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
prefix=$PWD/build/mingw-xz-$arch
[ -f "$prefix/lib/liblzma.a" ] && exit 0
# shellcheck source=lib/debsource.sh
. scripts/lib/debsource.sh
mingw_autotools xz-utils "$arch" "$prefix" --disable-xz --disable-xzdec --disable-lzmadec \
  --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls
