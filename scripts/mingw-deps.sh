#!/usr/bin/env bash
# Builds every third-party library of the Windows builds from Debian's source packages (see
# cmake/toolchains/mingw.cmake): both architectures for the Qt-free part, 64-bit for the
# window. Each script does nothing once its library is there.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/mingw-libusb.sh x86_64
./scripts/mingw-libusb.sh i686
./scripts/mingw-libpng.sh x86_64
./scripts/mingw-libpng.sh i686
./scripts/mingw-xz.sh x86_64
./scripts/mingw-qt.sh
