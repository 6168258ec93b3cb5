# What `cmake --install` and the packages hold: the executable, and beside it
# the README, the usage page and its example files; the man page too where
# there is man.
include(GNUInstallDirs)

install(TARGETS tamrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/usage.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
        USE_SOURCE_PERMISSIONS)
if(NOT WIN32)
  install(FILES ${TAMRIK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# cmake --build ... --target package: a .zip for Windows (tamrik-VERSION-win64.zip), a .tar.gz
# elsewhere.
set(CPACK_PACKAGE_NAME tamrik)
set(CPACK_PACKAGE_VENDOR tamrik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
