# Checks that the changelog that the packages carry starts with an entry for
# the version being built, in Debian's form: `tamrik (VERSION) DIST; urgency=U`,
# ended by its ` -- Name <address>  date` line.
#   cmake -DCHANGELOG=packaging/changelog -DVERSION=x.y.z -P check_changelog.cmake
file(READ ${CHANGELOG} changelog)
if(NOT changelog MATCHES "^tamrik \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+\n")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry `tamrik (VERSION) DIST; urgency=...`")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the latest entry of ${CHANGELOG} is for ${CMAKE_MATCH_1}, "
                      "but the version built is ${VERSION}: add an entry for it")
endif()
if(NOT changelog MATCHES "\n -- [^<\n]+ <[^>\n]+@[^>\n]+>  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ [0-9:]+ [-+][0-9]+\n")
  message(FATAL_ERROR "the latest entry of ${CHANGELOG} has no ` -- Name <address>  date` line")
endif()
message(STATUS "${CHANGELOG}: the latest entry is for ${VERSION}")
