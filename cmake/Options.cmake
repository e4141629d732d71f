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
endif()

if(TESSARAN_SANITIZE)
  add_compile_options(-fsanitize=${TESSARAN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TESSARAN_SANITIZE})
endif()

if(TESSARAN_BUILD_FUZZ)
  # Coverage for libFuzzer in everything the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
