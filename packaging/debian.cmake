# What a Linux installation holds, and the Debian package made of it (CPack).
include(GNUInstallDirs)

install(TARGETS vorn-screenshot vorn-scpi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads the rules of packages from /usr/lib/udev/rules.d (prefix /usr).
install(FILES ${PROJECT_SOURCE_DIR}/udev/60-vorn-scope.rules DESTINATION lib/udev/rules.d)
install(FILES vorn-screenshot.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 64)
  install(FILES ${PROJECT_SOURCE_DIR}/src/resource/images/logo/png/logo_${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vorn-screenshot.png)
endforeach()

# Man pages from the programs' own --help and --version, and the Debian changelog,
# compressed as Debian wants them.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(docs)
foreach(entry "vorn-screenshot|capture the screen of a VORN oscilloscope"
              "vorn-scpi|send SCPI commands to a VORN oscilloscope over TCP or USB")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${summary} --output=${program}.1 $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${program}.1
    DEPENDS ${program}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  list(APPEND docs ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The changelog records each release; its newest entry must be the project's version.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/changelog newest LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS changelog)
if(NOT newest MATCHES "^vorn-screenshot \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${newest}': add an entry for ${PROJECT_VERSION}")
endif()
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/changelog > ${changelog}
  DEPENDS changelog
  VERBATIM)
list(APPEND docs ${changelog})
add_custom_target(vorn_docs ALL DEPENDS ${docs})
install(FILES copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorn-screenshot)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-screenshot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VORN Instruments <tools@vorn-instruments.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VORN Instruments <tools@vorn-instruments.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshots of VORN oscilloscopes over Ethernet or USB")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small desktop tool for the lab bench: it fetches the screen of a VORN
oscilloscope over Ethernet (SCPI on TCP) or USB, saves it as a BMP or PNG
file, can invert its colours and copy it to the clipboard, and opens it in
the system's image viewer. Includes the command-line client vorn-scpi and the
udev rule that gives the seat user access to the instruments.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vorn-instruments.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so the library scan does not see them; the
# captions are Chinese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
