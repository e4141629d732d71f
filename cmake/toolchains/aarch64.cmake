# Debian's cross compiler for 64-bit ARM, little-endian, with NEON (DebianCross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TESSARAN_TRIPLET aarch64-linux-gnu)
set(TESSARAN_MULTIARCH aarch64-linux-gnu)
set(TESSARAN_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
