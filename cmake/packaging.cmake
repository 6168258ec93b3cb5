# cmake --build ... --target package: for Windows tamrik-VERSION-win64.zip;
# elsewhere tamrik-VERSION-Linux-PROCESSOR.tar.gz (x86_64, aarch64) and, where
# dpkg is (Debian, Ubuntu), tamrik_VERSION_ARCH.deb (amd64, arm64): each named
# for the machine that it runs on, which a cross build does not run on. Each package gets PACKAGE.sha256 beside it, for
# `sha256sum -c` in the package's directory. With SOURCE_DATE_EPOCH set, CPack
# dates every file in the packages at that time, so that the same source gives
# the same packages.
# The address is a stand-in (example.org takes no mail), as in packaging/changelog: a
# published package names the team's real one.
set(TAMRIK_PACKAGE_MAINTAINER "the tamrik developers <tamrik@example.org>"
    CACHE STRING "The Maintainer of the Debian package: Name <address>")

set(CPACK_PACKAGE_NAME tamrik)
set(CPACK_PACKAGE_VENDOR "the tamrik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "tamrik sits in a pipe behind a compiler, as in make 2>&1 | tamrik, and
turns the first file:line: source location of each line into file(line):,
the form that IDE error lists and older build front ends read. Every other
byte passes through untouched, and each line is passed on as soon as it is
complete.

It takes no options, prints nothing of its own and always exits 0. The usage
recipes in /usr/share/doc/tamrik keep the build's failure in bash, make, a
POSIX shell, CMake with Ninja and Vim's quickfix list.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-directory-modes.cmake)
# Tells the install, for each package, whether it is unpacked anywhere (the
# archives) or under its prefix (the .deb): the man page names the usage page
# so (cmake/install-man-page.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-config.cmake)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # The executable is linked stripped already (-s, in the toolchain file).
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
  find_program(TAMRIK_DPKG dpkg)
  set(make_deb ${TAMRIK_DPKG})
  if(make_deb AND CMAKE_CROSSCOMPILING)
    # Debian's name for the target's processor; a native build takes dpkg's
    # own (CPack asks dpkg --print-architecture).
    set(debian_architectures aarch64=arm64 x86_64=amd64 i686=i386 armv7l=armhf s390x=s390x
                             ppc64le=ppc64el riscv64=riscv64)
    list(FILTER debian_architectures INCLUDE REGEX "^${CMAKE_SYSTEM_PROCESSOR}=")
    string(REGEX REPLACE "^[^=]*=" "" CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${debian_architectures}")
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      message(NOTICE "tamrik: no .deb: Debian's name for the processor ${CMAKE_SYSTEM_PROCESSOR} is not known here")
      set(make_deb OFF)
    endif()
  endif()
  if(make_deb)
    list(APPEND CPACK_GENERATOR DEB)
  endif()
endif()

# The Debian package, installing under /usr. lintian reports no error on it,
# one warning and two notes:
#   W shared-library-lacks-prerequisites [usr/bin/tamrik]: the static PIE,
#     taken for a shared library (see cmake/hardening.cmake)
#   I binary-has-unneeded-section .comment: the compiler's name and version,
#     from the C and C++ runtimes linked in; CPack strips with plain `strip`
#   I extra-license-file [usr/share/doc/tamrik/LICENSE]: the licence as in
#     every other package, beside its copy in Debian's copyright file
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAMRIK_PACKAGE_MAINTAINER}")
if(TAMRIK_STATIC)
  # Linked statically, the executable depends on nothing.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  # The C and C++ runtimes that it is linked against, as dpkg-shlibdeps (dpkg-dev) finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
