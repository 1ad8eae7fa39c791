# The Debian binary package, primi_<version>_<arch>.deb (make package, which
# runs cpack on the release build): the program stripped, its man page
# compressed, and the copyright and changelog Debian's policy asks of every
# package. The compressed page and the two documents are the install component
# `deb`, which only the package installs: make install stays the plain
# install, binary and page.

# The newest entry of the changelog is for this version, or the package would
# carry a history that stops short of itself.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog PRIMI_CHANGELOG_TOP LIMIT_COUNT 1)
string(FIND "${PRIMI_CHANGELOG_TOP}" "primi (${PROJECT_VERSION}) " changelog_at)
if(NOT changelog_at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for version "
                      "${PROJECT_VERSION}: ${PRIMI_CHANGELOG_TOP}")
endif()

set(PRIMI_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package)

# The copyright file in Debian's machine-readable form, from LICENSE: its first
# row the copyright line, after the empty row behind it the license, each row
# of which the form indents by one blank, with " ." for an empty one.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_rows)
list(POP_FRONT license_rows copyright_row blank_row)
if(NOT copyright_row MATCHES "^Copyright \\(c\\) (.+)$" OR NOT blank_row STREQUAL "")
  message(FATAL_ERROR "LICENSE: no copyright line and empty row at the top")
endif()
set(PRIMI_COPYRIGHT "${CMAKE_MATCH_1}")
set(PRIMI_LICENSE "")
foreach(row IN LISTS license_rows)
  if(row STREQUAL "")
    string(APPEND PRIMI_LICENSE " .\n")
  else()
    string(APPEND PRIMI_LICENSE " ${row}\n")
  endif()
endforeach()
string(STRIP "${PRIMI_LICENSE}" PRIMI_LICENSE)
string(PREPEND PRIMI_LICENSE " ")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PRIMI_PACKAGE_FILES}/copyright
               @ONLY)

# gzip -9n: the strongest compression, and neither the name nor the time in
# the header, so that the same page gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed "")
foreach(source doc/primi.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${PRIMI_PACKAGE_FILES}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${PRIMI_PACKAGE_FILES}/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${PRIMI_PACKAGE_FILES}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source} for the package"
    VERBATIM)
  list(APPEND compressed ${PRIMI_PACKAGE_FILES}/${name}.gz)
endforeach()
add_custom_target(primi_package_files ALL DEPENDS ${compressed})

install(FILES ${PRIMI_PACKAGE_FILES}/primi.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PRIMI_PACKAGE_FILES}/copyright ${PRIMI_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

# A static binary is what lintian takes for a fault; the program is built so
# for its start-up time, and the package then says so in an override.
set(PRIMI_READELF "${CMAKE_READELF}")
if(NOT PRIMI_READELF)
  find_program(PRIMI_READELF readelf REQUIRED)
endif()
install(CODE "set(PRIMI_READELF \"${PRIMI_READELF}\")
set(PRIMI_BUILT_BINARY \"$<TARGET_FILE:primi>\")
include(\"${PROJECT_SOURCE_DIR}/cmake/lintian_override.cmake\")" COMPONENT deb EXCLUDE_FROM_ALL)

# The values as written here, whatever their characters.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME primi)
set(CPACK_PACKAGE_CONTACT
    "The primi project <maintainers@users.noreply.c-seed-2045dd41.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list prime numbers of up to 250 digits")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[primi is an interactive text-mode program that lists the prime numbers from
a start number of up to 250 decimal digits upward, one row each, with the
time the list took. Start numbers of up to 12 digits are searched exactly;
longer ones by a strong probable prime test against 25 random witnesses.
.
The program speaks Italian. It takes its replies from the keyboard, with
line editing and a history, or one a line from a pipe or a file.]])
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# primi_<version>_<arch>.deb, the version without a Debian revision: the
# package is native, built from this tree.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/;${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian_package_check.cmake)
# package_source: the tree as git holds it, no build directory.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.cache/" "/build/" "/build-[^/]*/")
include(CPack)
