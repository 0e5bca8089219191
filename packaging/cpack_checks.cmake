# Read by cpack for each generator it runs.
cmake_policy(SET CMP0109 NEW)  # a program is found only where it can be run

# Without dpkg-shlibdeps CPack would build a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(HEXSCRIB_SHLIBDEPS dpkg-shlibdeps)
  if(NOT HEXSCRIB_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package takes its dependencies from dpkg-shlibdeps, which "
      "is missing: install it (apt-get install dpkg-dev) and run cpack again")
  endif()
endif()
