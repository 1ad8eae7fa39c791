# Read by cpack before it builds a package: without dpkg-shlibdeps CPack
# would leave the dependencies of a dynamic binary out of the package, and
# without file it cannot tell the binaries; either gives a package that
# installs but may not run.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(tool_path ${tool} NO_CACHE)
    if(NOT tool_path)
      message(FATAL_ERROR "the Debian package needs ${tool} (apt-get install dpkg-dev file)")
    endif()
    unset(tool_path)
  endforeach()
endif()
