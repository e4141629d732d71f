# Debian's cross compiler for 64-bit IBM Z, big-endian (DebianCross.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TESSARAN_TRIPLET s390x-linux-gnu)
set(TESSARAN_MULTIARCH s390x-linux-gnu)
set(TESSARAN_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
