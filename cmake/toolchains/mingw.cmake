# Cross-build for Windows with Debian's MinGW-w64 compilers (mingw-compilers.cmake), for the
# VORN_MINGW_ARCH that mingw-x86_64.cmake or mingw-i686.cmake sets. Our programs link their
# runtime statically, so vorn-scpi.exe
# runs under Wine or on Windows with nothing beside it; the window needs Qt's DLLs anyway.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-compilers.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The third-party libraries for this target, each built from Debian's source package by
# scripts/mingw-<name>.sh into ${VORN_MINGW_DEPS}/mingw-<name>-<arch> (Qt through a link to
# its cache outside the clone), with the file that script leaves once it is done. The
# window alone needs xz and qt (VORN_MINGW_WINDOW_ONLY). zlib for libpng is Debian's own MinGW build
# (libz-mingw-w64-dev), with its pkg-config file in the sysroot.
set(VORN_MINGW_LIBRARIES libusb libpng xz qt)
set(VORN_MINGW_WINDOW_ONLY xz qt)
set(VORN_MINGW_DONE_libusb lib/libusb-1.0.a)
set(VORN_MINGW_DONE_libpng lib/libpng16.a)
set(VORN_MINGW_DONE_xz lib/liblzma.a)
set(VORN_MINGW_DONE_qt lib/cmake/Qt6/Qt6Config.cmake)
get_filename_component(deps_default "${CMAKE_CURRENT_LIST_DIR}/../../build" ABSOLUTE)
set(VORN_MINGW_DEPS "${deps_default}" CACHE PATH "The folder that holds the mingw-<library>-<arch> builds")
# The compiler checks read this file again in the same process; without the folder given
# they would point pkg-config back at the default one.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_MINGW_DEPS)
list(TRANSFORM VORN_MINGW_LIBRARIES REPLACE "(.+)" "${VORN_MINGW_DEPS}/mingw-\\1-${VORN_MINGW_ARCH}"
     OUTPUT_VARIABLE VORN_MINGW_PREFIXES)
list(APPEND CMAKE_FIND_ROOT_PATH ${VORN_MINGW_PREFIXES})
list(TRANSFORM VORN_MINGW_PREFIXES APPEND /lib/pkgconfig OUTPUT_VARIABLE pkgconfig_dirs)
list(APPEND pkgconfig_dirs /usr/${VORN_MINGW_ARCH}-w64-mingw32/lib/pkgconfig)
string(REPLACE ";" ":" pkgconfig_dirs "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
# Qt for Windows runs the host's moc, rcc and uic (Debian's qt6-base-dev-tools).
set(QT_HOST_PATH /usr)

# Tests of this build run under Wine (scripts/wine-run.sh picks the loader).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh")
