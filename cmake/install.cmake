# Installation: the program, its man page, and the examples an operator
# starts a nightly run from.
include(GNUInstallDirs)

install(TARGETS tidemark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/tidemark.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
  examples/nightly.ctl
  examples/LUMAPARM.LUM.sketch
  examples/phrases.txt
  examples/crontab
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The packaging tests install this build tree and check the man page.
if(TARGET packaging_tests)
  target_compile_definitions(packaging_tests PRIVATE
    TIDEMARK_CMAKE_COMMAND="${CMAKE_COMMAND}"
    TIDEMARK_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TIDEMARK_MANPAGE="${CMAKE_CURRENT_SOURCE_DIR}/doc/tidemark.1")
endif()
