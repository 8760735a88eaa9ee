# Windows, 32-bit (i686): see mingw.cmake.
set(VORN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
