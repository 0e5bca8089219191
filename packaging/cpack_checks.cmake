# Read by cpack for each generator it runs.

# Without dpkg-shlibdeps CPack would build a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(HEXSCRIB_SHLIBDEPS dpkg-shlibdeps)
  if(NOT HEXSCRIB_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package takes its dependencies from dpkg-shlibdeps, which "
      "is missing: install it (apt-get install dpkg-dev) and run cpack again")
  endif()
endif()
