# The Debian package of the build in BUILD_DIR: with SCRATCH given, built
# there by cpack (CPACK) from that build; otherwise the one make package left
# in BUILD_DIR. Its name, control members, fields, files and their modes, and
# what they hold once unpacked: a stripped binary that runs and shows the
# version, the man page and changelog of SOURCE_DIR compressed without a
# timestamp, the copyright file in Debian's machine-readable form.
# VERSION defaults to the version the build's CPack configuration holds.
cmake_minimum_required(VERSION 3.20)
foreach(tool dpkg dpkg-deb gzip readelf)
  string(TOUPPER "${tool}" name)
  string(REPLACE "-" "_" name "${name}")
  find_program(${name} ${tool} REQUIRED)
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} gave ${status}:\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED VERSION)
  include("${BUILD_DIR}/CPackConfig.cmake")
  set(VERSION "${CPACK_PACKAGE_VERSION}")
endif()
run(${DPKG} --print-architecture)
string(STRIP "${out}" arch)
set(name "primi_${VERSION}_${arch}.deb")

if(DEFINED SCRATCH)
  file(REMOVE_RECURSE "${SCRATCH}")
  run(${CPACK} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}")
  set(deb "${SCRATCH}/${name}")
  set(work "${SCRATCH}")
else()
  set(deb "${BUILD_DIR}/${name}")
  set(work "${BUILD_DIR}/package-check")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
endif()
if(NOT EXISTS "${deb}")
  message(FATAL_ERROR "no package ${deb}")
endif()

# The binary as packaged decides the rest: its dependencies come from
# dpkg-shlibdeps when it needs shared libraries, and a static executable
# carries lintian's override.
set(root "${work}/root")
run(${DPKG_DEB} -x "${deb}" "${root}")
set(binary "${root}/usr/bin/primi")
run(${READELF} -h -d -S -W "${binary}")
set(elf "${out}")
string(REGEX MATCH "\\(NEEDED\\)" dynamic "${elf}")
string(REGEX MATCH "Type: +EXEC " fixed "${elf}")
if(elf MATCHES "[.]symtab|[.]debug_")
  message(SEND_ERROR "usr/bin/primi is not stripped")
endif()

# Control members: the fields and the checksums, no maintainer script.
run(${DPKG_DEB} -I "${deb}")
string(REGEX MATCHALL "\n +[0-9]+ bytes, +[0-9]+ lines +[^ \n]+" members "${out}")
list(TRANSFORM members REPLACE ".* " "")
if(NOT members STREQUAL "control;md5sums")
  message(SEND_ERROR "control members: ${members}")
endif()

set(fields
    "Package=primi" "Version=${VERSION}" "Architecture=${arch}" "Section=math"
    "Priority=optional"
    "Maintainer=The primi project <maintainers@users.noreply.c-seed-2045dd41.example>")
foreach(entry IN LISTS fields)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  run(${DPKG_DEB} -f "${deb}" ${CMAKE_MATCH_1})
  string(STRIP "${out}" value)
  if(NOT value STREQUAL CMAKE_MATCH_2)
    message(SEND_ERROR "${CMAKE_MATCH_1}: '${value}'")
  endif()
endforeach()
run(${DPKG_DEB} -f "${deb}" Installed-Size)
if(NOT out MATCHES "^[1-9][0-9]*\n$")
  message(SEND_ERROR "Installed-Size: ${out}")
endif()
run(${DPKG_DEB} -f "${deb}" Depends)
string(STRIP "${out}" out)
if(dynamic AND NOT out MATCHES "(^|, )libc6 \\(>= [0-9.]+\\)(,|$)")
  message(SEND_ERROR "a dynamic binary, and Depends: '${out}'")
elseif(NOT dynamic AND NOT out STREQUAL "")
  message(SEND_ERROR "a static binary, and Depends: '${out}'")
endif()
# A synopsis, then paragraphs of rows that lintian reads within 80 columns.
run(${DPKG_DEB} -f "${deb}" Description)
string(REGEX REPLACE "\n$" "" description "${out}")
# Semicolons would split the rows of the list.
string(REPLACE ";" "," rows "${description}")
string(REPLACE "\n" ";" rows "${rows}")
list(POP_FRONT rows synopsis)
list(LENGTH rows count)
if(NOT synopsis MATCHES "^[a-z].*[^.]$" OR count LESS 3)
  message(SEND_ERROR "Description: '${description}'")
endif()
foreach(row IN LISTS rows)
  string(LENGTH "${row}" length)
  if(NOT row MATCHES "^ [^ ]" OR length GREATER 80)
    message(SEND_ERROR "description row '${row}'")
  endif()
endforeach()

# The files, each with its mode, owned by root.
set(expected
    "drwxr-xr-x ./usr/" "drwxr-xr-x ./usr/bin/" "-rwxr-xr-x ./usr/bin/primi"
    "drwxr-xr-x ./usr/share/" "drwxr-xr-x ./usr/share/doc/" "drwxr-xr-x ./usr/share/doc/primi/"
    "-rw-r--r-- ./usr/share/doc/primi/changelog.gz" "-rw-r--r-- ./usr/share/doc/primi/copyright"
    "drwxr-xr-x ./usr/share/man/" "drwxr-xr-x ./usr/share/man/man1/"
    "-rw-r--r-- ./usr/share/man/man1/primi.1.gz")
if(fixed AND NOT dynamic)
  list(APPEND expected "drwxr-xr-x ./usr/share/lintian/" "drwxr-xr-x ./usr/share/lintian/overrides/"
       "-rw-r--r-- ./usr/share/lintian/overrides/primi")
endif()
run(${DPKG_DEB} -c "${deb}")
string(REGEX REPLACE "\n$" "" listing "${out}")
string(REPLACE "\n" ";" listing "${listing}")
set(files "")
foreach(row IN LISTS listing)
  if(NOT row MATCHES "^([-d][-rwx]+) root/root +[0-9]+ [-0-9]+ [0-9:]+ (.+)$")
    message(SEND_ERROR "dpkg-deb -c row: ${row}")
  endif()
  list(APPEND files "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
endforeach()
list(SORT files)
list(SORT expected)
string(REPLACE ";" "\n" files_text "${files}")
if(NOT files STREQUAL expected)
  message(SEND_ERROR "the package holds:\n${files_text}")
endif()

# The unpacked program runs on its own and shows the version.
execute_process(COMMAND "${binary}" --version OUTPUT_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shown STREQUAL "primi ${VERSION}\n")
  message(SEND_ERROR "--version gave ${status}: ${shown}")
endif()
execute_process(COMMAND "${binary}" INPUT_FILE /dev/null OUTPUT_VARIABLE screen
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT screen MATCHES "^calcolo di numeri PRIMI")
  message(SEND_ERROR "the dialogue gave ${status}:\n${screen}")
endif()

# gzip -9n: maximum compression flag in the header, no name, no time.
foreach(pair "usr/share/man/man1/primi.1.gz=doc/primi.1"
        "usr/share/doc/primi/changelog.gz=packaging/changelog")
  string(REGEX MATCH "^(.*)=(.*)$" _ "${pair}")
  set(packed "${root}/${CMAKE_MATCH_1}")
  set(source "${SOURCE_DIR}/${CMAKE_MATCH_2}")
  file(READ "${packed}" header LIMIT 10 HEX)
  if(NOT header STREQUAL "1f8b0800000000000203")
    message(SEND_ERROR "${CMAKE_MATCH_1}: gzip header ${header}")
  endif()
  execute_process(COMMAND ${GZIP} -dc "${packed}" OUTPUT_FILE "${work}/unpacked"
                  RESULT_VARIABLE status)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${work}/unpacked" "${source}"
                  RESULT_VARIABLE differs)
  if(NOT status EQUAL 0 OR NOT differs EQUAL 0)
    message(SEND_ERROR "${packed} is not ${source}")
  endif()
endforeach()

file(READ "${root}/usr/share/doc/primi/copyright" copyright)
set(format "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
set(files_paragraph "\nFiles: [*]\nCopyright: [0-9]+ The primi project\nLicense: Expat\n( [^\n]+\n)+$")
if(NOT copyright MATCHES "^${format}" OR NOT copyright MATCHES "${files_paragraph}")
  message(SEND_ERROR "copyright: not Debian's form for the Expat license:\n${copyright}")
endif()

if(fixed AND NOT dynamic)
  file(STRINGS "${root}/usr/share/lintian/overrides/primi" overrides REGEX "^[^#]")
  if(NOT overrides STREQUAL "primi: statically-linked-binary [usr/bin/primi]")
    message(SEND_ERROR "lintian overrides: ${overrides}")
  endif()
endif()

file(REMOVE_RECURSE "${work}")
