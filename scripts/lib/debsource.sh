# Shared by the scripts that build third-party libraries for MinGW-w64 from Debian's own
# source packages (sourced).

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# debian_source PACKAGE DIR: the upstream source of Debian's PACKAGE unpacked into DIR, once.
# apt-get source needs a deb-src entry for the archive the machine already uses; one is
# added when there is none.
debian_source() {
  local package=$1 dir=$2
  [ -d "$dir" ] && return 0
  if ! grep -rqs '^Types: *deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    local src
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
  local download
  download=$(mktemp -d)
  (cd "$download" && apt-get source -q --download-only "$package" >/dev/null 2>&1)
  rm -rf "$dir.partial" && mkdir -p "$dir.partial"
  local tarball
  tarball=$(ls "$download"/*.orig.tar.* | grep -v '\.asc$')
  tar -xf "$tarball" -C "$dir.partial" --strip-components=1
  rm -rf "$download"
  mv "$dir.partial" "$dir"
}

# mingw_autotools PACKAGE ARCH PREFIX [CONFIGURE_ARG...]: Debian's PACKAGE configured for
# ARCH-w64-mingw32 with the posix-thread compiler, built and installed into PREFIX. The
# library's own warnings stay in a log unless the build fails.
mingw_autotools() {
  local package=$1 arch=$2 prefix=$3
  shift 3
  local work=$PWD/build/mingw-src/$package
  debian_source "$package" "$work/source"
  rm -rf "$work/$arch" && mkdir -p "$work/$arch"
  (
    cd "$work/$arch"
    ../source/configure -q --host="$arch-w64-mingw32" --prefix="$prefix" --enable-static \
      --disable-shared CC="$arch-w64-mingw32-gcc-posix" "$@" >configure.log 2>&1 ||
      { cat configure.log; exit 1; }
    make -s -j"$(nproc)" >build.log 2>&1 || { cat build.log; exit 1; }
    make -s install >/dev/null
  )
  echo "$package for Windows ($arch) in $prefix"
}
