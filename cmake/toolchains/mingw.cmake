# Cross-build for Windows with Debian's MinGW-w64 compilers, for the VORN_MINGW_ARCH that
# mingw-x86_64.cmake or mingw-i686.cmake sets. The posix thread model: the win32 one has
# no std::mutex or std::thread. Our programs link their runtime statically, so vorn-scpi.exe
# runs under Wine or on Windows with nothing beside it; the window needs Qt's DLLs anyway.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VORN_MINGW_ARCH})
set(CMAKE_C_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The third-party libraries for this target, built from Debian's source packages by
# scripts/mingw-libusb.sh, scripts/mingw-libpng.sh, scripts/mingw-xz.sh and
# scripts/mingw-qt.sh (Qt through a link to its cache outside the clone); zlib for libpng
# is Debian's own MinGW build (libz-mingw-w64-dev), with its pkg-config file in the sysroot.
get_filename_component(deps_default "${CMAKE_CURRENT_LIST_DIR}/../../build" ABSOLUTE)
set(VORN_MINGW_DEPS "${deps_default}" CACHE PATH "The folder that holds the mingw-<library>-<arch> builds")
# The compiler checks read this file again in the same process; without the folder given
# they would point pkg-config back at the default one.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_MINGW_DEPS)
set(VORN_MINGW_PREFIXES
    ${VORN_MINGW_DEPS}/mingw-libusb-${VORN_MINGW_ARCH}
    ${VORN_MINGW_DEPS}/mingw-libpng-${VORN_MINGW_ARCH}
    ${VORN_MINGW_DEPS}/mingw-xz-${VORN_MINGW_ARCH}
    ${VORN_MINGW_DEPS}/mingw-qt-${VORN_MINGW_ARCH})
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_ARCH}-w64-mingw32 ${VORN_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(TRANSFORM VORN_MINGW_PREFIXES APPEND /lib/pkgconfig OUTPUT_VARIABLE pkgconfig_dirs)
list(APPEND pkgconfig_dirs /usr/${VORN_MINGW_ARCH}-w64-mingw32/lib/pkgconfig)
string(REPLACE ";" ":" pkgconfig_dirs "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
# Qt for Windows runs the host's moc, rcc and uic (Debian's qt6-base-dev-tools).
set(QT_HOST_PATH /usr)

# Tests of this build run under Wine (scripts/wine-run.sh picks the loader).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh")
