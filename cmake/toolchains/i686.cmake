# Debian's cross compiler for 32-bit x86 (DebianCross.cmake); the codec is
# built with SSE2 arithmetic there (cmake/Options.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TESSARAN_TRIPLET i686-linux-gnu)
set(TESSARAN_MULTIARCH i386-linux-gnu)
set(TESSARAN_QEMU qemu-i386)
# An x86-64 kernel runs 32-bit programs itself, through the target's own
# loader and libraries; Debian 12's qemu-i386 hangs in a program's first
# pthread_create.
set(TESSARAN_LOADER /usr/i686-linux-gnu/lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
