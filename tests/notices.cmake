# cmake -D map=numstats.map -D notices=windows/NOTICES.txt -P notices.cmake, run as a test of a
# MinGW-w64 build: every file that the linker's map shows it took into numstats.exe is one whose
# licence is known below, and every notice those licences ask of a program is in NOTICES.txt,
# which the zip carries. A file not known here fails, so that a new one is looked up before it
# ships unnoticed, in the toolchain's record of licences named below.

# known(NOTICE FILE...): the files, each an object or archive:member (archive:* for any member),
# whose licence asks for the notice that holds NOTICE, or for none.
set(known_files "")
function(known notice)
  foreach(name IN LISTS ARGN)
    string(REPLACE "*" "[^:]*" name "^${name}$")
    string(REPLACE "+" "\\+" name "${name}")
    string(REPLACE "." "\\." name "${name}")
    list(APPEND known_files "${name}=${notice}")
  endforeach()
  set(known_files "${known_files}" PARENT_SCOPE)
endfunction()

# Each file's licence is the one that the toolchain's own record gives it
# (/usr/share/doc/mingw-w64-common/copyright on Debian), by the last of its stanzas that names
# the file's source.
# GCC's runtime support, under its runtime library exception.
known(none crtbegin.o crtend.o libgcc.a:* libgcc_eh.a:* libssp.a:* libstdc++.a:* libsupc++.a:*)
# MinGW-w64's sources in the public domain: crt/, misc/ and the others the record names so.
known(none crt2.o libmingw32.a:CRT_fp10.o libmingw32.a:_newmode.o libmingw32.a:cinitexe.o libmingw32.a:crt_handler.o
  libmingw32.a:dllargv.o libmingw32.a:gccmain.o libmingw32.a:merr.o libmingw32.a:mingw_helpers.o
  libmingw32.a:natstart.o libmingw32.a:pesect.o libmingw32.a:pseudo-reloc-list.o
  libmingw32.a:pseudo-reloc.o libmingw32.a:tlsmcrt.o libmingw32.a:tlssup.o libmingw32.a:tlsthrd.o
  libmingw32.a:usermatherr.o libmingw32.a:wildcard.o libmingw32.a:xncommod.o libmingw32.a:xtxtmode.o
  libmingwex.a:mingw_matherr.o libmingwex.a:strnlen.o libmingwex.a:wcsnlen.o
  libmsvcrt.a:invalid_parameter_handler.o libmsvcrt.a:mbrtowc.o libmsvcrt.a:wcrtomb.o libmsvcrt.a:__p__acmdln.o
  libmsvcrt.a:__p__commode.o libmsvcrt.a:__p__fmode.o)
# Keith Marshall's printf and vsnprintf, which he gives without restriction of copyright.
known(none libmingwex.a:mingw_pformat.o libmingwex.a:mingw_vsnprintf.o)
# gdtoa, which formats floating point for that printf: Lucent's licence.
known("Lucent Technologies" libmingwex.a:dmisc.o libmingwex.a:gdtoa.o libmingwex.a:gmisc.o libmingwex.a:misc.o)
# The rest, and the import libraries of Windows' DLLs, made from the runtime's .def files: the
# runtime's overall notice, the ZPL 2.1.
known("the mingw-w64 project" libmsvcrt.a:acrt_iob_func.o libmsvcrt.a:libmsvcrt_def*.o libkernel32.a:* libadvapi32.a:*)

# The objects loaded by name, and each archive member taken, whose name loses the prefix that
# MinGW-w64's build gives it; numstats' own objects are those of CMakeFiles/numstats.dir.
file(STRINGS ${map} output REGEX "^OUTPUT\\(")
if(NOT output MATCHES "^OUTPUT\\(numstats\\.exe ")
  message(FATAL_ERROR "${map} is not the whole link map of numstats.exe: it lacks the line OUTPUT(numstats.exe …) "
    "that the linker writes near its end")
endif()
file(STRINGS ${map} loaded REGEX "^LOAD .*\\.o$")
file(STRINGS ${map} members REGEX "\\.a\\([^)]*\\)")
set(taken "")
foreach(line IN LISTS loaded)
  get_filename_component(name "${line}" NAME)
  list(APPEND taken ${name})
endforeach()
foreach(line IN LISTS members)
  if(NOT line MATCHES "CMakeFiles/numstats\\.dir/" AND line MATCHES "([^/ \t]+\\.a)\\(([^)]*)\\)")
    set(archive "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^lib(32|64)_[A-Za-z0-9_]*_a-" "" object "${CMAKE_MATCH_2}")
    list(APPEND taken "${archive}:${object}")
  endif()
endforeach()
list(REMOVE_DUPLICATES taken)

file(READ ${notices} text)
set(unknown "")
set(missing "")
foreach(name IN LISTS taken)
  set(found "")
  foreach(entry IN LISTS known_files)
    string(REGEX MATCH "^(.*)=(.*)$" entry "${entry}")
    set(notice "${CMAKE_MATCH_2}")
    if(name MATCHES "${CMAKE_MATCH_1}")
      set(found "${notice}")
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    string(APPEND unknown "\n  ${name}")
  elseif(NOT found STREQUAL "none")
    string(FIND "${text}" "${found}" at)
    if(at LESS 0)
      string(APPEND missing "\n  ${name}, whose licence asks for the notice of ${found}")
    endif()
  endif()
endforeach()
if(NOT unknown STREQUAL "")
  message(FATAL_ERROR "numstats.exe links files whose licence is not known to tests/notices.cmake:${unknown}\n"
    "Look up each one's licence, add it there, and put the notice it asks for, if any, in windows/NOTICES.txt.")
endif()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "windows/NOTICES.txt lacks notices that numstats.exe owes:${missing}")
endif()
list(LENGTH taken count)
message(STATUS "numstats.exe links ${count} files of its toolchain, each with its notice where its licence asks for one")
