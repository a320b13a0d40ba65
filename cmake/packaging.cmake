# What ships besides the program, and the packages CPack makes of it: a Debian package where
# dpkg is, a tarball elsewhere, a zip on Windows. Included by CMakeLists.txt after the install
# rules of the program, its manual page and its licence.
#
# Components: `program` is numstats and its manual page, `licence` the licence under its own
# name, `debian` what Debian's policy asks of a .deb instead (its copyright file and a
# compressed changelog), left out of a plain `cmake --install`.

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]*)")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(numstats_copyright "${CMAKE_MATCH_1}")

# Packages carry the date of the newest changelog entry unless SOURCE_DATE_EPOCH says otherwise,
# so that one source makes the same bytes wherever and whenever it is built.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
numstats_newest_entry(${PROJECT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS changelog LICENSE)

if(WIN32)
  # The version resource, which Explorer shows under Properties > Details.
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/windows/numstats.rc.in numstats.rc @ONLY)
  target_sources(numstats PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/numstats.rc)

  # numstats.exe is linked statically, so the zip owes the notices of what it links
  # (windows/NOTICES.txt); the linker's map says what that is, and a test checks the two.
  if(MINGW)
    target_link_options(numstats PRIVATE LINKER:-Map=${CMAKE_CURRENT_BINARY_DIR}/numstats.map)
  endif()

  # Windows users read text with CR LF line ends, and have no man(1): the zip holds a README of
  # its own for the Command Prompt and PowerShell, and the manual as plain text, where groff is
  # there to render it, set ragged as a text file is.
  set(crlf ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
  set(plain ${PROJECT_SOURCE_DIR}/cmake/plain-text.tmac)
  set(texts windows/README.txt windows/NOTICES.txt LICENSE)
  find_program(NUMSTATS_GROFF groff)
  if(NUMSTATS_GROFF)
    add_custom_command(OUTPUT numstats.txt
      COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1 ${NUMSTATS_GROFF} -man -Tascii -P-cbou
        ${plain} ${PROJECT_SOURCE_DIR}/numstats.1 > numstats.1.txt
      COMMAND ${CMAKE_COMMAND} -DIN=numstats.1.txt -DOUT=numstats.txt -P ${crlf}
      DEPENDS numstats.1 ${plain} ${crlf} VERBATIM)
    list(APPEND windows_docs ${CMAKE_CURRENT_BINARY_DIR}/numstats.txt)
    set(CPACK_NUMSTATS_MANUAL numstats.txt)
  else()
    # numstats.exe builds and tests without it; only the zip, whose README.txt sends its reader
    # to numstats.txt, needs it, and cpack refuses to make one without (package-each.cmake).
    message(STATUS "groff not found: numstats.exe builds, but the zip, which holds the manual that groff "
      "makes, cannot be made (Debian and Ubuntu: apt-get install groff-base)")
  endif()
  # Each text's name ends in .txt, LICENSE's too, so that Windows knows what opens it.
  foreach(text IN LISTS texts)
    get_filename_component(name ${text} NAME_WE)
    set(name ${name}.txt)
    add_custom_command(OUTPUT ${name}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${text} -DOUT=${name} -P ${crlf}
      DEPENDS ${text} ${crlf} VERBATIM)
    list(APPEND windows_docs ${CMAKE_CURRENT_BINARY_DIR}/${name})
  endforeach()
  add_custom_target(windows_docs ALL DEPENDS ${windows_docs})
  install(FILES ${windows_docs} DESTINATION .)
else()
  # The manual page and the changelog are compressed at the highest level and without a
  # timestamp, as Debian wants.
  find_program(NUMSTATS_GZIP gzip REQUIRED)
  foreach(doc numstats.1 changelog)
    add_custom_command(OUTPUT ${doc}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${doc} ${doc}
      COMMAND ${NUMSTATS_GZIP} -9nf ${doc}
      DEPENDS ${doc} VERBATIM)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS numstats.1.gz changelog.gz)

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
