# An install of the build in BUILD_DIR into a scratch DESTDIR: bin/primi,
# which runs, and share/man/man1/primi.1, the page of SOURCE_DIR/doc, and
# nothing else.
set(stage "${BUILD_DIR}/install-test")
file(REMOVE_RECURSE "${stage}")
set(ENV{DESTDIR} "${stage}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr/local
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install gave ${status}")
endif()

set(binary "${stage}/usr/local/bin/primi")
if(NOT EXISTS "${binary}")
  message(FATAL_ERROR "no ${binary}")
endif()
execute_process(COMMAND "${binary}" INPUT_FILE /dev/null OUTPUT_VARIABLE screen
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT screen MATCHES "^calcolo di numeri PRIMI")
  message(FATAL_ERROR "the installed program gave ${status}:\n${screen}")
endif()

set(page "${stage}/usr/local/share/man/man1/primi.1")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${page}" "${SOURCE_DIR}/doc/primi.1"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${page} is not the page of doc/")
endif()
# Nothing else: the package's own files stay out of the plain install.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
if(NOT installed STREQUAL "usr/local/bin/primi;usr/local/share/man/man1/primi.1")
  message(FATAL_ERROR "the install holds: ${installed}")
endif()
file(REMOVE_RECURSE "${stage}")
