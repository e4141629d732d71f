# Warnings, exact floating point and sanitizers for every target of the project.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic)
  # CI builds with warnings as errors, so the build stays without any.
  if(TESSARAN_WERROR)
    add_compile_options(-Werror)
  endif()
  # The codec's doubles are evaluated in the order the formulas are written,
  # never fused into multiply-adds, so every machine writes the same file.
  add_compile_options(-ffp-contract=off)
  # 32-bit x86 computes in the x87 unit's 80-bit registers by default, which
  # rounds the encoders' doubles otherwise than everywhere else: SSE2 keeps
  # them plain IEEE doubles (and needs a CPU that has it).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86)$")
    add_compile_options(-msse2 -mfpmath=sse)
    set(TESSARAN_FLOAT_FLAGS -msse2 -mfpmath=sse)
  endif()
endif()

# The files must be the same on every machine, which holds only where float
# and double arithmetic is done in float and double: refuse a configuration
# that keeps intermediate results wider (FLT_EVAL_METHOD other than 0).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "${TESSARAN_FLOAT_FLAGS}")
string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${CMAKE_REQUIRED_FLAGS}")
check_cxx_source_compiles("
#include <cfloat>
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error wide intermediate results
#endif
int main() { return 0; }" TESSARAN_PLAIN_FLOAT_EVALUATION)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT TESSARAN_PLAIN_FLOAT_EVALUATION)
  message(FATAL_ERROR "This compiler and target evaluate floating point with more precision than float and double "
                      "(FLT_EVAL_METHOD is not 0), so the encoders would write other files than on other machines. "
                      "On 32-bit x86 build with SSE2 arithmetic (-msse2 -mfpmath=sse, which this project adds for "
                      "GCC and Clang); elsewhere pick a compiler or target that keeps float and double as they are.")
endif()

if(TESSARAN_SANITIZE)
  add_compile_options(-fsanitize=${TESSARAN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TESSARAN_SANITIZE})
endif()

if(TESSARAN_BUILD_FUZZ)
  # Coverage for libFuzzer in everything the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
