# Run by cpack on the staged files before it packs them: the programs are
# stripped already (CPACK_STRIP_FILES); this also drops the compilers' notes
# in .comment and .note, which no one reading the package needs, as Debian's
# own packages are built (dh_strip).
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(file IN LISTS staged)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_TESSARAN_STRIP} --remove-section=.comment --remove-section=.note ${file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip could not clean ${file}")
    endif()
  endif()
endforeach()
