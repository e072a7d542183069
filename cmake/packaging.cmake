# Installation and packages. Included last so that every program defined
# above is there to install; the batch program joins when its target exists.
include(GNUInstallDirs)

set(ORVELANT_PROGRAMS orvelant)
if(TARGET orvelant-batch)
  list(APPEND ORVELANT_PROGRAMS orvelant-batch)
endif()

if(WIN32)
  # The ZIP is a folder to unpack and use as it is. A double-click starts
  # orvelant.exe in its own folder, and the program lists the data files of
  # the folder it runs in: the examples sit beside it. README.txt says where
  # to start; the manual pages are HTML pages in manual\.
  set(ORVELANT_INSTALL_BINDIR .)
  set(ORVELANT_INSTALL_DOCDIR .)
  set(ORVELANT_INSTALL_EXAMPLESDIR .)
else()
  set(ORVELANT_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(ORVELANT_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(ORVELANT_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DATADIR}/orvelant/examples)
endif()

install(TARGETS ${ORVELANT_PROGRAMS} RUNTIME DESTINATION ${ORVELANT_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${ORVELANT_INSTALL_DOCDIR})
# The figure the README shows, where its link points.
install(FILES docs/mixed_model6.png DESTINATION ${ORVELANT_INSTALL_DOCDIR}/docs)
# Only the data files and tables: a run in the source folder leaves its listing there.
install(DIRECTORY examples/ DESTINATION ${ORVELANT_INSTALL_EXAMPLESDIR} FILES_MATCHING PATTERN "*.dat" PATTERN "*.csv" PATTERN "plate" EXCLUDE)

set(ORVELANT_PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(ORVELANT_PACKAGING_FILES)

if(WIN32)
  install(FILES LICENSE DESTINATION ${ORVELANT_INSTALL_DOCDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt.in ${ORVELANT_PACKAGING_DIR}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${ORVELANT_PACKAGING_DIR}/README.txt DESTINATION ${ORVELANT_INSTALL_DOCDIR})
  # The manual pages as HTML, which opens with a double-click (mandoc, a host tool).
  find_program(ORVELANT_MANDOC_HTML mandoc)
  if(ORVELANT_MANDOC_HTML)
    foreach(program IN LISTS ORVELANT_PROGRAMS)
      set(page ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1)
      set(html ${ORVELANT_PACKAGING_DIR}/${program}.html)
      add_custom_command(OUTPUT ${html}
        COMMAND ${ORVELANT_MANDOC_HTML} -T html -O man=%N.html ${page} > ${html}
        DEPENDS ${page})
      list(APPEND ORVELANT_PACKAGING_FILES ${html})
      install(FILES ${html} DESTINATION manual)
    endforeach()
  else()
    message(STATUS "mandoc not found (Debian: mandoc): the ZIP holds no manual")
  endif()
else()
  # Debian's places: the licence as the copyright file, a changelog, the
  # manual pages compressed (gzip -n: no name or time stamp, so the same bytes
  # every build).
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ORVELANT_LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${ORVELANT_LICENSE}")
  set(ORVELANT_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" ORVELANT_LICENSE_TEXT "${ORVELANT_LICENSE}")
  string(STRIP "${ORVELANT_LICENSE_TEXT}" ORVELANT_LICENSE_TEXT)
  # Continuation lines of a field start with a blank; an empty one is " .".
  string(REPLACE "\n\n" "\n.\n" ORVELANT_LICENSE_TEXT "${ORVELANT_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " ORVELANT_LICENSE_TEXT " ${ORVELANT_LICENSE_TEXT}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${ORVELANT_PACKAGING_DIR}/copyright @ONLY)
  install(FILES ${ORVELANT_PACKAGING_DIR}/copyright DESTINATION ${ORVELANT_INSTALL_DOCDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${ORVELANT_PACKAGING_DIR}/changelog @ONLY)

  find_program(ORVELANT_GZIP gzip)
  set(ORVELANT_MAN_PAGES)
  foreach(program IN LISTS ORVELANT_PROGRAMS)
    set(page ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1)
    if(ORVELANT_GZIP)
      set(packed ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz)
      add_custom_command(OUTPUT ${packed}
        COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1
        COMMAND ${ORVELANT_GZIP} -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1
        DEPENDS ${page} VERBATIM)
      list(APPEND ORVELANT_MAN_PAGES ${packed})
    else()
      list(APPEND ORVELANT_MAN_PAGES ${page})
    endif()
  endforeach()
  install(FILES ${ORVELANT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND ORVELANT_PACKAGING_FILES ${ORVELANT_MAN_PAGES})
  if(ORVELANT_GZIP)
    set(packed ${ORVELANT_PACKAGING_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${ORVELANT_GZIP} -9 -n -k -f ${ORVELANT_PACKAGING_DIR}/changelog
      DEPENDS ${ORVELANT_PACKAGING_DIR}/changelog VERBATIM)
    list(APPEND ORVELANT_PACKAGING_FILES ${packed})
    install(FILES ${packed} DESTINATION ${ORVELANT_INSTALL_DOCDIR})
  else()
    install(FILES ${ORVELANT_PACKAGING_DIR}/changelog DESTINATION ${ORVELANT_INSTALL_DOCDIR})
  endif()
endif()
add_custom_target(packaging_files ALL DEPENDS ${ORVELANT_PACKAGING_FILES})

set(CPACK_PACKAGE_NAME orvelant)
set(CPACK_PACKAGE_VENDOR "Orvelant authors")
set(CPACK_PACKAGE_CONTACT "Orvelant maintainers <maintainers@users.noreply.c-seed-2d307fd5.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fit enzyme-kinetic models to rate data")
set(CPACK_PACKAGE_DESCRIPTION
  "Orvelant fits six enzyme-kinetic models (Michaelis-Menten, Hill and four
kinds of inhibition) to measured rate data by bounded nonlinear least squares
and reports the parameters with their standard errors and confidence limits,
the correlations, R-squared, the corrected AIC, a table of fitted values and a
plot. orvelant is the console dialogue; orvelant-batch fits many files without
one and writes text, CSV or JSON.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
# The same stripping as cmake --install --strip.
set(CPACK_STRIP_FILES TRUE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The runtime libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A listing written into the examples folder by a run there would keep dpkg
# from removing the folder: prerm removes it first.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
