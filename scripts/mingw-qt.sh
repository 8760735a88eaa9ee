#!/usr/bin/env bash
# Builds Qt 6 for Windows (x86_64, shared DLLs, MinGW-w64) from Debian's own qt6-base source
# package, with the host's Qt tools (qt6-base-dev-tools) doing the build-time work. Only what
# the window and its tests need: Core, Gui, Widgets, Test, the windows platform plugin and
# the minimal one (headless tests), the Windows styles, PNG, BMP and ICO images.
#
# The first build takes about 30 minutes on two cores, so it is made once and kept outside
# the clone, under ${XDG_CACHE_HOME:-~/.cache}/vorn/, in a folder named after the Qt version
# and a hash of the options below; every later run, CI's included, reuses it. The objects go
# through ccache there too. The Windows presets find the result through the link
# build/mingw-qt-x86_64.
# Usage: scripts/mingw-qt.sh [--name]   (--name: print the cache folder's name, build nothing)
set -euo pipefail
cd "$(dirname "$0")/.."
arch=x86_64
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorn
# The host tools must be the same Qt version as the source.
version=$(dpkg-query -W -f='${source:Upstream-Version}' qt6-base-dev-tools)

# The compilers and the target's folder: the same toolchain settings as our own build.
toolchain="set(VORN_MINGW_ARCH $arch)
include($PWD/cmake/toolchains/mingw-compilers.cmake)"
# Debian's source drops 3rdparty/wintab, hence no tablet events; without Direct2D, qwindows
# needs DirectWrite 3 off to link. Every third-party library is Qt's bundled copy.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
# The key: a hash of the settings the toolchain gives (not of how its file is written)
# and of the options.
settings() {
  local print
  print=$(mktemp --suffix=.cmake)
  echo "$toolchain" >"$print"
  cat >>"$print" <<'EOF'
foreach(v SYSTEM_NAME SYSTEM_PROCESSOR C_COMPILER CXX_COMPILER RC_COMPILER FIND_ROOT_PATH
          FIND_ROOT_PATH_MODE_PROGRAM FIND_ROOT_PATH_MODE_LIBRARY FIND_ROOT_PATH_MODE_INCLUDE
          FIND_ROOT_PATH_MODE_PACKAGE)
  message("set(CMAKE_${v} ${CMAKE_${v}})")
endforeach()
EOF
  cmake -P "$print" 2>&1
  rm -f "$print"
}
key=$(printf '%s\n' "$(settings)" "${options[@]}" | sha256sum | cut -c1-12)
name=qt-$version-mingw-$arch-$key
if [ "${1:-}" = --name ]; then
  echo "$name"
  exit 0
fi
prefix=$cache/$name

if [ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  # shellcheck source=lib/debsource.sh
  . scripts/lib/debsource.sh
  mkdir -p "$cache"
  debian_source qt6-base "$cache/qt6-base-$version-src"

  # Fixed paths (not keyed), so that ccache finds the objects of an earlier key's build;
  # Qt's precompiled headers need the sloppiness.
  work=$cache/qt-build-$arch
  rm -rf "$work" && mkdir -p "$work"
  echo "$toolchain" >"$work/toolchain.cmake"
  export CCACHE_DIR=$cache/ccache CCACHE_MAXSIZE=3G
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  echo "== Qt $version for Windows ($arch): configuring (the first build takes about 30 minutes)"
  cmake -G Ninja -S "$cache/qt6-base-$version-src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}" \
    >"$work/configure.log" 2>&1 || { tail -60 "$work/configure.log"; exit 1; }
  echo "== Qt for Windows: building"
  cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'FAILED\|error:' "$work/build.log" | head -80; exit 1; }
  rm -rf "$prefix.partial"
  cmake --install "$work/build" --strip >/dev/null
  mv "$prefix.partial" "$prefix"
  rm -rf "$work"
  echo "Qt for Windows ($arch) in $prefix"
fi
mkdir -p build
ln -sfn "$prefix" "build/mingw-qt-$arch"
