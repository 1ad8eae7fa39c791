# The man page PAGE renders without a warning: by groff with every warning
# on (GROFF), and as man shows it (MAN, when there is one).
execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${PAGE}"
                RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff gave ${status}:\n${warnings}")
endif()
if(MAN)
  set(ENV{MANWIDTH} 80)
  execute_process(COMMAND "${MAN}" --warnings=w -l "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man gave ${status}:\n${warnings}")
  endif()
endif()
