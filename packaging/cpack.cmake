# The Debian package: `cpack -G DEB` in a build directory, after the build.
# It holds what `cmake --install` installs, under /usr.

# The copyright file every Debian package carries, and its changelog,
# compressed as policy asks (-n: no name or time, so builds repeat).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(HEXSCRIB_GZIP)
  set(hexscrib_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${hexscrib_changelog}
    COMMAND ${HEXSCRIB_GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${hexscrib_changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
  add_custom_target(changelog ALL DEPENDS ${hexscrib_changelog})
  install(FILES ${hexscrib_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME hexscrib)
set(CPACK_PACKAGE_VENDOR "the HEXSCRIB developers")
set(CPACK_PACKAGE_CONTACT
  "HEXSCRIB maintainers <maintainers@users.noreply.c-seed-03cc4d4d.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a file into a DEBUG script that re-creates it")
set(CPACK_PACKAGE_DESCRIPTION
"HEXSCRIB reads a file as text lines and writes a DEBUG script: E commands
holding the file's bytes in hexadecimal at addresses from 100h, then the N,
RCX, W and Q commands that write those bytes back under the file's name.
Fed to the DOS debugger DEBUG (of MS-DOS or FreeDOS, on a DOS machine or in
a DOS emulator) as its input, the script re-creates the file, so the file can
travel wherever plain text travels: mail, a terminal paste, a serial line, a
DOS machine with nothing but DEBUG on it. A text file whose lines end in
CR LF comes back byte for byte.

This is the Linux build of the DOS tool: it takes DOS file names and writes
the same bytes to the script and the console as on DOS. Its companion
hexscrib-check replays a script as the older and the newer DEBUG do, says
whether DEBUG will re-create the file byte for byte and why not, and can
write the re-created file on Linux. hexscrib-exact writes a script for any
file, a program or an archive too, that gives it back byte for byte, splits
files past the 65,280 bytes DEBUG holds into parts joined by a batch file,
and replays every script it writes before it says it succeeded.

hexscrib-send delivers a file to DEBUG on a DOS machine over a serial line
or an emulator's serial port, one command at a time: it checks every byte in
DOS memory, sends again what came wrong, writes files past 64 KB in one
piece, and lets DEBUG write only a file that arrived whole.

hexscrib-fetch brings a file back from DOS the same way: DEBUG loads it and
dumps it, each 4 KB block is compared with sums DEBUG computes over it in DOS
memory and asked for again when it differs, nothing is written on DOS, and
the file on Linux takes its name only once all of it arrived checked.")

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are computed from the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Read by cpack when it runs, for the checks that need the packaging machine.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)

include(CPack)
