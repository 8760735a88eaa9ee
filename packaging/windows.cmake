# What a Windows installation holds (the programs with everything they load, laid out as
# windeployqt would), and the packages made of it (CPack): a portable ZIP of that folder and
# an installer built with NSIS.

install(TARGETS vorn-screenshot vorn-scpi RUNTIME DESTINATION .)

# Qt's DLLs and the plugins it loads at run time: the platform, the native style, ICO.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)

# Qt's DLLs use the compiler's C++ runtime and thread library as DLLs; Debian ships them
# with their debug information and symbols, which stay behind.
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know ${dll}")
  endif()
  set(stripped ${CMAKE_CURRENT_BINARY_DIR}/runtime/${dll})
  add_custom_command(OUTPUT ${stripped}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${path}
    DEPENDS ${path}
    VERBATIM)
  list(APPEND runtime_dlls ${stripped})
endforeach()
add_custom_target(vorn_runtime_dlls ALL DEPENDS ${runtime_dlls})
install(FILES ${runtime_dlls} DESTINATION .)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/third-party.txt DESTINATION .)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licenses RENAME LGPL-3.txt)
install(FILES /usr/share/common-licenses/LGPL-2.1 DESTINATION licenses RENAME LGPL-2.1.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses RENAME GPL-3.txt)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME vorn-screenshot)
set(CPACK_PACKAGE_VENDOR "VORN Instruments")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vorn-screenshot-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screenshots of VORN oscilloscopes over Ethernet or USB")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "VORN Screenshot")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/windows/license.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)

# The installer, itself a 64-bit program: Program Files, a Start menu entry with the
# program's icon, an uninstaller registered in "Apps & features".
set(icon ${PROJECT_SOURCE_DIR}/src/resource/images/logo/ico/logo.ico)
set(CPACK_NSIS_EXECUTABLE ${CMAKE_CURRENT_SOURCE_DIR}/windows/makensis-amd64)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "VORN示波器截图工具")
set(CPACK_NSIS_DISPLAY_NAME "VORN示波器截图工具 ${PROJECT_VERSION}")
set(CPACK_PACKAGE_EXECUTABLES vorn-screenshot "VORN示波器截图工具")
set(CPACK_NSIS_INSTALLED_ICON_NAME vorn-screenshot.exe)
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
include(CPack)
