# cmake -DGZIP=gzip -DIN=FILE -DOUT=FILE.gz -P GzipFile.cmake
# Compresses IN the way Debian's policy asks of manual pages and changelogs:
# at the highest level, without the file's name and time (-n), so the same
# text always gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "gzip could not compress ${IN}")
endif()
file(RENAME ${OUT}.part ${OUT})
