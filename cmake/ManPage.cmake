# cmake -DHELP2MAN=help2man -DGZIP=gzip -DPROGRAM=tessaran-cli -DVERSION=1.2
#       -DINCLUDE=page.h2m -DOUT=tessaran-cli.1 -P ManPage.cmake
# Writes the manual page of a program with commands (PROGRAM COMMAND ...) from
# its own help texts: help2man turns `PROGRAM --help` into the page, and each
# `PROGRAM COMMAND --help` into a subsection of COMMANDS. INCLUDE adds what no
# --help says (help2man's include format). OUT.gz is the page gzipped.
#
# The version comes from VERSION, not from `PROGRAM --version`, whose lines
# about the machine that runs it have no place in a page that is installed.

function(run_help2man result help_option)
  execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --version-string=${VERSION}
            "--help-option=${help_option}" ${ARGN} ${PROGRAM}
    OUTPUT_VARIABLE page ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man could not run '${PROGRAM} ${help_option}': ${errors}")
  endif()
  set(${result} "${page}" PARENT_SCOPE)
endfunction()

# The commands are the two-space indented words of the usage text.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'${PROGRAM} --help' failed")
endif()
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]* " words "${usage}")
set(commands "")
foreach(word IN LISTS words)
  string(STRIP "${word}" word)
  list(APPEND commands ${word})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "'${PROGRAM} --help' names no commands")
endif()

# SYNOPSIS: the usage lines of `PROGRAM --help`, the first after "usage:" and
# those below it up to the first empty line.
get_filename_component(name ${PROGRAM} NAME)
if(NOT usage MATCHES "^[Uu]sage: ([^\n]*(\n[ \t]+[^ \t\n][^\n]*)*)")
  message(FATAL_ERROR "'${PROGRAM} --help' does not start with its usage")
endif()
string(REGEX REPLACE "\n[ \t]+" "\n" synopsis_lines "${CMAKE_MATCH_1}")
string(REPLACE "\\" "\\e" synopsis_lines "${synopsis_lines}")
string(REPLACE "-" "\\-" synopsis_lines "${synopsis_lines}")
string(REPLACE "-" "\\-" roff_name "${name}")
string(REPLACE "\\" "\\\\" name_pattern "${roff_name}")
string(REGEX REPLACE "(^|\n)${name_pattern} ?" "\\1.br\n.B ${name_pattern}\n" synopsis "${synopsis_lines}")
string(REGEX REPLACE "^\\.br\n" "" synopsis "${synopsis}")
set(sections "[SYNOPSIS]\n${synopsis}\n")

# One subsection per command: its usage line in bold, then the rest of its
# help as help2man formats it (options as tagged paragraphs).
string(APPEND sections "[COMMANDS]\n")
foreach(command IN LISTS commands)
  run_help2man(page "${command} --help")
  string(FIND "${page}" "\n.SH DESCRIPTION\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "help2man wrote no description for '${command} --help'")
  endif()
  math(EXPR start "${start} + 17")
  string(SUBSTRING "${page}" ${start} -1 body)
  # "usage: tessaran\-cli encode ARGS" becomes the subsection's first line.
  string(REGEX REPLACE "^[Uu]sage: ([^ \n]+) ${command}([^\n]*)\n"
         ".SS ${command}\n\\\\fB\\1 ${command}\\\\fR\\2\n.PP\n" body "${body}")
  if(NOT body MATCHES "^\\.SS ")
    set(body ".SS ${command}\n${body}")
  endif()
  # A line of its own in square brackets would open a section of the include.
  string(REGEX REPLACE "\n\\[" "\n\\\\&[" body "${body}")
  string(APPEND sections "${body}")
endforeach()
set(commands_include ${OUT}.commands.h2m)
file(WRITE ${commands_include} "${sections}")

run_help2man(page "--help" --include=${commands_include} --include=${INCLUDE})
# help2man leaves a lower-case "usage:" and the lines below it in the
# description; they stand in SYNOPSIS now.
string(REGEX REPLACE "\n[Uu]sage: [^\n]*\n(\\.(PP|IP|br)\n)*(${name_pattern}[^\n]*\n(\\.(PP|IP|br)\n)*)*" "\n" page
       "${page}")
string(REPLACE "\n.PP\n.TP\n" "\n.TP\n" page "${page}")
file(WRITE ${OUT} "${page}")
file(REMOVE ${commands_include})

execute_process(COMMAND ${GZIP} -9n -c ${OUT} OUTPUT_FILE ${OUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUT}")
endif()
