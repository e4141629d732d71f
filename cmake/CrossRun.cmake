# How the build and the tests run a program built here. Natively that is the
# program itself; a cross build (CMAKE_CROSSCOMPILING_EMULATOR, as the
# toolchain files in cmake/toolchains/ set it) runs it under the emulator,
# through a small script of the same name in the build's emulated/ folder, so
# that whatever runs it (help2man, the test scripts) needs to know nothing of
# the emulator.
#
# tessaran_program_runner(TARGET VARIABLE) sets VARIABLE to that path.
function(tessaran_program_runner target variable)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(words "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND words "'${word}' ")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/emulated/${target})
  set(${variable} ${script} PARENT_SCOPE)
  get_property(made GLOBAL PROPERTY tessaran_runner_${target})
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY tessaran_runner_${target} TRUE)
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec ${words}'$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
