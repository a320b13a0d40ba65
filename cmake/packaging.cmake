# Packages made by CPack: on Linux a Debian package (as Debian's own tools want it) and a
# tarball, on Windows a zip. Included by CMakeLists.txt after the install rules.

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
and exit status 1, and what follows the fifth number is left unread for
the next program.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}) # not the source tree cpack is run from

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
