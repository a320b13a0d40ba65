# The hardening that distributions build their programs with, each flag only where this compiler
# and linker take it: stack protector, fortified library calls, stack clash protection,
# control-flow protection on x86, a position-independent executable, and full RELRO with
# immediate binding; Control Flow Guard with MSVC.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(numstats_harden_compile)
set(numstats_harden_link)

if(MSVC)
  list(APPEND numstats_harden_compile /guard:cf /GS)
  list(APPEND numstats_harden_link /guard:cf /DYNAMICBASE /NXCOMPAT)
  check_linker_flag(CXX /CETCOMPAT NUMSTATS_HAVE_CETCOMPAT)
  if(NUMSTATS_HAVE_CETCOMPAT)
    list(APPEND numstats_harden_link /CETCOMPAT)
  endif()
else()
  set(candidates -fstack-protector-strong)
  # Windows probes every new stack page itself (and MinGW's GCC cannot unwind the probes that
  # -fstack-clash-protection would add).
  if(NOT WIN32)
    list(APPEND candidates -fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
    list(APPEND candidates -fcf-protection)
  endif()
  # Each is tried on a program that has something to protect, compiled and linked with it: the
  # stack protector needs its runtime at link time on some systems (libssp with MinGW).
  set(probe "#include <cstring>\nint main(int n, char **v) { char b[64]; std::strcpy(b, v[n - 1]); return b[0]; }")
  set(accepted)
  foreach(flag IN LISTS candidates)
    string(MAKE_C_IDENTIFIER "NUMSTATS_HAVE${flag}" have)
    set(CMAKE_REQUIRED_FLAGS "${accepted} ${flag}")
    check_cxx_source_compiles("${probe}" ${have})
    if(${have})
      string(APPEND accepted " ${flag}")
      list(APPEND numstats_harden_compile ${flag})
      list(APPEND numstats_harden_link ${flag})
    endif()
  endforeach()

  # _FORTIFY_SOURCE needs optimisation, and some compilers define it themselves; level 3 where
  # the C library knows it (it warns of an unknown level, which -Werror turns into a failure).
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error defined already\n#endif\nint main() { return 0; }"
    NUMSTATS_FORTIFY_UNDEFINED)
  if(NUMSTATS_FORTIFY_UNDEFINED)
    foreach(level 3 2)
      set(CMAKE_REQUIRED_FLAGS "${accepted} -O2 -Werror -D_FORTIFY_SOURCE=${level}")
      check_cxx_source_compiles("${probe}" NUMSTATS_FORTIFY_${level})
      if(NUMSTATS_FORTIFY_${level})
        list(APPEND numstats_harden_compile $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${level}>)
        break()
      endif()
    endforeach()
  endif()
  unset(CMAKE_REQUIRED_FLAGS)

  foreach(flag LINKER:-z,relro LINKER:-z,now)
    string(MAKE_C_IDENTIFIER "NUMSTATS_HAVE${flag}" have)
    check_linker_flag(CXX ${flag} ${have})
    if(${have})
      list(APPEND numstats_harden_link ${flag})
    endif()
  endforeach()
  # Every symbol is bound at start, so the lazy binding stubs would only cost an indirection
  # per call; Arch Linux builds with this too.
  string(MAKE_C_IDENTIFIER "NUMSTATS_HAVELINKER:-z,now" now)
  if(${now})
    check_cxx_compiler_flag(-fno-plt NUMSTATS_HAVE_fno_plt)
    if(NUMSTATS_HAVE_fno_plt)
      list(APPEND numstats_harden_compile -fno-plt)
    endif()
  endif()
endif()

check_pie_supported(LANGUAGES CXX)

function(numstats_harden target)
  target_compile_options(${target} PRIVATE ${numstats_harden_compile})
  target_link_options(${target} PRIVATE ${numstats_harden_link})
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
endfunction()
