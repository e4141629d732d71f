# The part the toolchain files beside this one share: Debian's cross compiler
# for TESSARAN_TRIPLET (package g++-TRIPLET), its C library under
# /usr/TRIPLET, and the architecture's Debian packages that the build needs,
# unpacked into TESSARAN_SYSROOT (scripts/test-cross.sh makes it with
# apt-get download and dpkg-deb -x, so the host's packages stay as they are).
# Built programs run under qemu-user (package qemu-user) with the target's C
# library, wherever the build or the tests run them, or under the
# TESSARAN_RUNNER a toolchain file names instead.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake -DTESSARAN_SYSROOT=DIR ...

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TESSARAN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TESSARAN_TRIPLET}-g++)
# Where Debian's packages of the architecture keep their libraries.
set(CMAKE_LIBRARY_ARCHITECTURE ${TESSARAN_MULTIARCH})

# try_compile projects read this file again: hand them the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARAN_SYSROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARAN_TRIPLET})
if(TESSARAN_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TESSARAN_SYSROOT})
endif()
# Programs (help2man, gzip) are the host's; libraries, headers and packages
# the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(TESSARAN_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARAN_RUNNER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARAN_QEMU} -L /usr/${TESSARAN_TRIPLET})
endif()
