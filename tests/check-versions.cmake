# cmake -D version=X.Y.Z -D source=DIR [-D program=numstats.exe] -P check-versions.cmake, run as
# a test: every version the documents name is the project's, and so is the manual page's title,
# with the date of the changelog's newest entry, and, on Windows, the version resource of the
# program. Every mismatch is reported at once.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake)
string(REPLACE "." "\\." this "${version}")
set(wrong "")

set(named_version "numstats[-_ ][0-9]+\\.[0-9]+\\.[0-9]+")
foreach(document README.md HACKING.md windows/README.txt bench/README.md numstats.1)
  file(STRINGS ${source}/${document} lines REGEX "${named_version}")
  string(REGEX MATCHALL "${named_version}" names "${lines}")
  foreach(name IN LISTS names)
    if(NOT name MATCHES "[-_ ]${this}$")
      string(APPEND wrong "\n  ${document} names ${name}")
    endif()
  endforeach()
endforeach()

numstats_newest_entry(${source}/changelog)
if(NOT numstats_newest_version STREQUAL version)
  string(APPEND wrong "\n  changelog's newest entry is for numstats ${numstats_newest_version}")
endif()
file(STRINGS ${source}/numstats.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH NUMSTATS 1 ([0-9]+-[0-9]+-[0-9]+) \"numstats ${this}\" ")
  string(APPEND wrong "\n  numstats.1's title is not dated and named numstats ${version}: ${title}")
elseif(NOT CMAKE_MATCH_1 STREQUAL numstats_newest_date)
  string(APPEND wrong "\n  numstats.1 is dated ${CMAKE_MATCH_1}, the changelog's newest entry ${numstats_newest_date}")
endif()

if(DEFINED program)
  # The version resource's texts are UTF-16, each name followed by its value.
  file(STRINGS ${program} texts ENCODING UTF-16LE REGEX "^(FileVersion|ProductVersion|[0-9]+\\.[0-9]+\\.[0-9]+)$")
  if(NOT "${texts}" MATCHES "FileVersion;${this};ProductVersion;${this}(;|$)")
    string(APPEND wrong "\n  ${program}'s version resource does not give numstats ${version}: ${texts}")
  endif()
endif()

if(NOT wrong STREQUAL "")
  message(FATAL_ERROR "The documents do not all say numstats ${version}:${wrong}")
endif()
