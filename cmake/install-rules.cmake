# What `cmake --install` and the packages hold: the executable and the
# compiler launcher, and beside them the README, the usage page and its
# example files, the licence; on Linux the man page, the licence in Debian's
# machine-readable form and the changelog.
include(GNUInstallDirs)

install(TARGETS tamrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The README's link to the usage page, which is installed beside it rather
# than in doc/ as in the source tree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REPLACE "](doc/usage.md)" "](usage.md)" readme "${readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/installed/README.md "${readme}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/installed/README.md ${PROJECT_SOURCE_DIR}/doc/usage.md
              ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Named one by one, with their modes, rather than as the checkout made them.
# The compiler launcher goes beside the executable, which it runs: the POSIX
# sh one, or on Windows tamrik-launch.exe.
set(examples ${PROJECT_SOURCE_DIR}/doc/examples)
install(FILES ${examples}/Makefile ${examples}/tamrik.vim DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
if(WIN32)
  install(TARGETS tamrik-launch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(PROGRAMS ${examples}/tamrik-launch DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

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

  # The changelog, compressed as Debian ships it: gzip -9, and -n, so that the
  # file holds neither the name nor the time of its input. The man page is
  # made at install time (cmake/install-man-page.cmake), since it names where
  # the usage page is installed, which the prefix of the install decides.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog changelog COPYONLY)
  set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  find_program(TAMRIK_GZIP gzip)
  if(TAMRIK_GZIP)
    add_custom_command(
      OUTPUT ${changelog_gz}
      COMMAND ${TAMRIK_GZIP} -9 -n -k -f ${CMAKE_CURRENT_BINARY_DIR}/changelog
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
      COMMENT "Compressing the changelog")
    add_custom_target(tamrik_compressed_docs ALL DEPENDS ${changelog_gz})
    install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    message(NOTICE "tamrik: gzip not found; the man page and the changelog are installed uncompressed")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(CODE "set(TAMRIK_MAN_IN [[${PROJECT_SOURCE_DIR}/doc/tamrik.1.in]])
    set(TAMRIK_MAN_OUT [[${CMAKE_CURRENT_BINARY_DIR}/installed/tamrik.1]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])
    set(TAMRIK_DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
    set(TAMRIK_MANDIR [[${CMAKE_INSTALL_MANDIR}]])
    set(TAMRIK_GZIP [[${TAMRIK_GZIP}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/install-man-page.cmake]])")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(cmake/packaging.cmake)
