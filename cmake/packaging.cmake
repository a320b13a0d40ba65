# The packages CPack makes of the install: a Debian package where dpkg is, a tarball elsewhere,
# a zip on Windows, and what only the .deb holds. Included by CMakeLists.txt after the install
# rules, which it leaves as they are.
#
# Components: `program` is numstats and its manual page, `licence` the licence under its own
# name, `debian` what Debian's policy asks of a .deb instead (its copyright file and a
# compressed changelog), left out of a plain `cmake --install`.

# Packages carry the date of the newest changelog entry unless SOURCE_DATE_EPOCH says otherwise,
# so that one source makes the same bytes wherever and whenever it is built.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
numstats_newest_entry(${PROJECT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS changelog LICENSE)

if(NOT WIN32)
  # The changelog is compressed at the highest level and without a timestamp, as Debian wants.
  add_custom_command(OUTPUT changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/changelog changelog
    COMMAND ${NUMSTATS_GZIP} -9nf changelog
    DEPENDS changelog VERBATIM)
  add_custom_target(compressed_changelog ALL DEPENDS changelog.gz)

  # The copyright file in Debian's machine-readable form, around the licence's own text.
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${licence}")
  string(REGEX REPLACE "\n+$" "" terms "${terms}")
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: numstats

Files: *
Copyright: ${numstats_copyright}
License: Expat

License: Expat
 ${terms}
")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the numstats authors")
set(CPACK_PACKAGE_CONTACT "numstats maintainers <maintainers@numstats.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "largest and exact average of five whole numbers")
set(CPACK_PACKAGE_DESCRIPTION [=[
numstats asks at a console for five whole numbers, one numbered prompt at
a time, and answers with the largest of them and their exact average to
two decimals. Every prompt is written out before its answer is awaited,
so other programs can drive it through pipes. A bad entry, an early end
of input, or an error reading or writing ends it with a one-line message
and exit status 1. When its input is a file, what follows the fifth
number is left in it for the next program.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}) # not the source tree cpack is run from
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-each.cmake)
set(CPACK_NUMSTATS_EPOCH ${numstats_newest_epoch})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Explorer's Extract All, like most unpackers, makes a folder named after the zip to unpack it
  # into; the files go straight in it.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  find_program(NUMSTATS_DPKG dpkg)
  if(NUMSTATS_DPKG)
    set(CPACK_GENERATOR DEB TGZ)
    find_program(NUMSTATS_DPKG_SHLIBDEPS dpkg-shlibdeps)
    set(CPACK_NUMSTATS_SHLIBDEPS ${NUMSTATS_DPKG_SHLIBDEPS})
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
  set(CPACK_NUMSTATS_BINARY_DIR ${PROJECT_BINARY_DIR})
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
