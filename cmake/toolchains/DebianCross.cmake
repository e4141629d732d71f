# The part the toolchain files beside this one share: Debian's cross compiler
# for TESSARAN_TRIPLET (package g++-TRIPLET), its C library under
# /usr/TRIPLET, and the architecture's Debian packages that the build needs,
# unpacked into TESSARAN_SYSROOT (scripts/test-cross.sh makes it with
# apt-get download and dpkg-deb -x, so the host's packages stay as they are).
# Built programs run under qemu-user (package qemu-user) with the target's C
# library, wherever the build or the tests run them, or through the
# TESSARAN_LOADER (the target's dynamic loader) a toolchain file names.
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
# zlib1g-dev's libz.so is a link to /lib/..., which from a sysroot is the
# host's: take the static library.
set(ZLIB_USE_STATIC_LIBS ON)
# Programs (help2man, gzip) are the host's; libraries, headers and packages
# the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's shared libraries: for the linker, which follows what they
# need in turn, and for the programs when they run.
set(library_path /usr/${TESSARAN_TRIPLET}/lib)
if(TESSARAN_SYSROOT)
  string(APPEND library_path ":${TESSARAN_SYSROOT}/usr/lib/${TESSARAN_MULTIARCH}:${TESSARAN_SYSROOT}/lib/${TESSARAN_MULTIARCH}")
  # Debian keeps the headers that differ by architecture (jconfig.h, ...)
  # in a folder of the architecture's own.
  set(CMAKE_C_FLAGS_INIT "-isystem ${TESSARAN_SYSROOT}/usr/include/${TESSARAN_MULTIARCH}")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${TESSARAN_SYSROOT}/usr/include/${TESSARAN_MULTIARCH}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
  # pkg-config reads the sysroot's package files and roots their paths there.
  set(ENV{PKG_CONFIG_LIBDIR} "${TESSARAN_SYSROOT}/usr/lib/${TESSARAN_MULTIARCH}/pkgconfig:${TESSARAN_SYSROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TESSARAN_SYSROOT})
endif()

if(TESSARAN_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARAN_LOADER} --library-path ${library_path})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARAN_QEMU} -L /usr/${TESSARAN_TRIPLET} -E LD_LIBRARY_PATH=${library_path})
endif()
