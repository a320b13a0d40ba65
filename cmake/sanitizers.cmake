# AddressSanitizer and UndefinedBehaviorSanitizer for numstats and its tests, on the flags target
# numstats_flags; included by CMakeLists.txt where NUMSTATS_SANITIZE is on. It sets
# NUMSTATS_SANITIZER_RUNTIME to the sanitizers' shared runtime, which the fault injector is
# preloaded after, since it must be the first library loaded.

include(CheckCXXSourceCompiles)

set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(sanitize_link ${sanitize})
# Clang's runtime is shared on Linux too, as GCC's is, and found where Clang keeps it, by either
# of the names its releases use.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(REGEX REPLACE "^i.86$" "i386" arch "${CMAKE_SYSTEM_PROCESSOR}")
  set(runtimes libclang_rt.asan-${arch}.so libclang_rt.asan.so)
else()
  set(runtimes libasan.so)
endif()
foreach(runtime IN LISTS runtimes)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE NUMSTATS_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${NUMSTATS_SANITIZER_RUNTIME}")
    break()
  endif()
endforeach()
if(IS_ABSOLUTE "${NUMSTATS_SANITIZER_RUNTIME}" AND NUMSTATS_SANITIZER_RUNTIME MATCHES "clang_rt")
  get_filename_component(runtime_dir "${NUMSTATS_SANITIZER_RUNTIME}" DIRECTORY)
  list(APPEND sanitize_link -shared-libasan "LINKER:-rpath,${runtime_dir}")
endif()
list(JOIN sanitize " " CMAKE_REQUIRED_FLAGS)
set(CMAKE_REQUIRED_LINK_OPTIONS ${sanitize_link})
# A compiler that merely ignores the flags (MSVC warns D9002) has no sanitizers either.
check_cxx_source_compiles("int main() { return 0; }" NUMSTATS_HAVE_SANITIZERS
  FAIL_REGEX "unknown|unrecognized|ignoring|not supported")
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT NUMSTATS_HAVE_SANITIZERS)
  message(FATAL_ERROR "NUMSTATS_SANITIZE is on, but ${CMAKE_CXX_COMPILER_ID} for ${CMAKE_SYSTEM_NAME} "
    "cannot build with AddressSanitizer and UndefinedBehaviorSanitizer")
endif()
target_compile_options(numstats_flags INTERFACE ${sanitize})
target_link_options(numstats_flags INTERFACE ${sanitize_link})
