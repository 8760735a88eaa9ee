# Cross-build for Windows with Debian's MinGW-w64 compilers, for the VORN_MINGW_ARCH that
# mingw-x86_64.cmake or mingw-i686.cmake sets. The posix thread model: the win32 one has
# no std::mutex or std::thread. Everything links statically, so the programs run under
# Wine or on Windows without MinGW's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VORN_MINGW_ARCH})
set(CMAKE_C_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# libusb for this target, built from Debian's source package by scripts/mingw-libusb.sh.
set(VORN_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../build/mingw-libusb-${VORN_MINGW_ARCH}"
    CACHE PATH "Where libusb for Windows (${VORN_MINGW_ARCH}) is installed")
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_ARCH}-w64-mingw32 ${VORN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${VORN_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests of this build run under Wine (scripts/wine-run.sh picks the loader).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh")
