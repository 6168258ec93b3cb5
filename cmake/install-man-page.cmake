# Run by `cmake --install` and by CPack (install(CODE) in
# cmake/install-rules.cmake): the man page, with the version and the place of
# the usage page filled in for the prefix installed to, then compressed as
# Debian ships it (gzip -9 -n, without the name and the time of its input),
# into MANDIR/man1, and tamrik-launch.1 linked to it. A package unpacked
# anywhere (CPack's archives; see cmake/packaging.cmake) names the place under
# the directory it unpacks to.
#   TAMRIK_MAN_IN TAMRIK_MAN_OUT PROJECT_VERSION TAMRIK_DOCDIR TAMRIK_MANDIR TAMRIK_GZIP
if(IS_ABSOLUTE "${TAMRIK_DOCDIR}")
  set(TAMRIK_USAGE_PAGE "${TAMRIK_DOCDIR}/usage.md")
elseif("$ENV{TAMRIK_PACKAGE_UNPACKED_ANYWHERE}")
  set(TAMRIK_USAGE_PAGE "${TAMRIK_DOCDIR}/usage.md \" of the unpacked package\"")
else()
  set(TAMRIK_USAGE_PAGE "${CMAKE_INSTALL_PREFIX}/${TAMRIK_DOCDIR}/usage.md")
endif()
configure_file("${TAMRIK_MAN_IN}" "${TAMRIK_MAN_OUT}" @ONLY)
set(page "${TAMRIK_MAN_OUT}")
if(TAMRIK_GZIP)
  execute_process(COMMAND "${TAMRIK_GZIP}" -9 -n -k -f "${TAMRIK_MAN_OUT}" COMMAND_ERROR_IS_FATAL ANY)
  set(page "${TAMRIK_MAN_OUT}.gz")
endif()
if(IS_ABSOLUTE "${TAMRIK_MANDIR}")
  set(man1 "${TAMRIK_MANDIR}/man1")
else()
  set(man1 "${CMAKE_INSTALL_PREFIX}/${TAMRIK_MANDIR}/man1")
endif()
file(INSTALL "${page}" DESTINATION "${man1}")
# tamrik-launch, installed beside tamrik, is described in the same page.
get_filename_component(name "${page}" NAME)
string(REPLACE "tamrik." "tamrik-launch." alias "${name}")
file(CREATE_LINK "${name}" "$ENV{DESTDIR}${man1}/${alias}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${man1}/${alias}")
message(STATUS "Installing: ${man1}/${alias} -> ${name}")
