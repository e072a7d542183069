# Fails when a manual page draws a warning from groff, or from mandoc's lint
# when mandoc is there:
#   cmake -DGROFF=groff [-DMANDOC=mandoc] "-DPAGES=a.1;b.1" -P lint-man-pages.cmake
# groff reports its warnings but still exits 0, so its error stream is what counts.
if(NOT PAGES)
  message(FATAL_ERROR "no manual pages given")
endif()
set(failed FALSE)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -ww -man -z ${page} RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message("groff on ${page}:\n${warnings}")
    set(failed TRUE)
  endif()
  if(MANDOC)
    execute_process(COMMAND ${MANDOC} -T lint -W style ${page}
      RESULT_VARIABLE status OUTPUT_VARIABLE warnings ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message("mandoc on ${page}:\n${warnings}")
      set(failed TRUE)
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "manual pages with warnings")
endif()
list(LENGTH PAGES count)
message("${count} manual pages without a warning")
