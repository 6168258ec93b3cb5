# What `cmake --install` and the packages hold: the executable, and beside it
# the README, the usage page and its example files, the licence; on Linux the
# man page, the licence in Debian's machine-readable form and the changelog.
include(GNUInstallDirs)

install(TARGETS tamrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/usage.md
              ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Named one by one, with their modes, rather than as the checkout made them.
set(examples ${PROJECT_SOURCE_DIR}/doc/examples)
install(FILES ${examples}/Makefile ${examples}/build.cmd ${examples}/tamrik.vim
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${examples}/tamrik-launch DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(NOT WIN32)
  # The licence again, as Debian's copyright file (copyright-format 1.0): the
  # text of LICENSE below its copyright line, each line indented, an empty one
  # written as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" body_at)
  string(SUBSTRING "${licence}" ${body_at} -1 body)
  string(STRIP "${body}" body)
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " TAMRIK_LICENSE_BODY " ${body}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in copyright @ONLY)

  # The man page and the changelog, compressed as Debian ships them: gzip -9,
  # and -n, so that the file holds neither the name nor the time of its input.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog changelog COPYONLY)
  set(man_gz ${TAMRIK_MAN_PAGE}.gz)
  set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  find_program(TAMRIK_GZIP gzip)
  if(TAMRIK_GZIP)
    add_custom_command(
      OUTPUT ${man_gz}
      COMMAND ${TAMRIK_GZIP} -9 -n -k -f ${TAMRIK_MAN_PAGE}
      DEPENDS ${TAMRIK_MAN_PAGE}
      COMMENT "Compressing the man page")
    add_custom_command(
      OUTPUT ${changelog_gz}
      COMMAND ${TAMRIK_GZIP} -9 -n -k -f ${CMAKE_CURRENT_BINARY_DIR}/changelog
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
      COMMENT "Compressing the changelog")
    add_custom_target(tamrik_compressed_docs ALL DEPENDS ${man_gz} ${changelog_gz})
    install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    message(NOTICE "tamrik: gzip not found; the man page and the changelog are installed uncompressed")
    install(FILES ${TAMRIK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(cmake/packaging.cmake)
