# Part of the install of the package's component: when PRIMI_BUILT_BINARY is
# a static executable (not position-independent, no shared library needed,
# which is what lintian flags), the package's lintian override for it. A
# static-pie binary lintian does not flag, and a dynamic one gets its
# dependencies from dpkg-shlibdeps.
execute_process(COMMAND "${PRIMI_READELF}" -h -d "${PRIMI_BUILT_BINARY}"
                OUTPUT_VARIABLE elf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${PRIMI_BUILT_BINARY}")
endif()
if(elf MATCHES "Type: +EXEC " AND NOT elf MATCHES "\\(NEEDED\\)")
  file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/lintian/overrides/primi"
       "# Linked statically on purpose: a short list is over in a few\n"
       "# milliseconds, and the dynamic loader would take a good part of them.\n"
       "primi: statically-linked-binary [usr/bin/primi]\n")
endif()
