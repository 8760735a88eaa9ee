# Windows, 64-bit (x86_64): see mingw.cmake.
set(VORN_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
