# Builds numstats, the fault injector and the tests as 32-bit x86 Linux programs with Debian's
# multilib compilers (g++-multilib), which run here as they are: 32-bit Linux has a 32-bit long,
# and a 32-bit off_t unless a program asks for more. Debian's libgtest is for the machine's own
# 64 bits and is not found here, so pass -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest
# to build GoogleTest from Debian's googletest sources, as the Windows build does.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
