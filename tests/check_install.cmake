# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, and checks what a user meets there: the compiler launcher beside the
# executable, every relative link of the installed pages resolving, and the
# man page naming the usage page where it was installed.
#   cmake -DBUILD=build/release -DPREFIX=scratch -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
foreach(program IN ITEMS tamrik tamrik-launch)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "the install puts no ${program} in bin/")
  endif()
  execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
endforeach()

set(docdir "${PREFIX}/share/doc/tamrik")
file(GLOB pages "${docdir}/*.md")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  # Each link's target behind "](", without the brackets that a CMake list
  # would take for its own.
  string(REPLACE "](" "<link>" text "${text}")
  string(REGEX REPLACE "[][;]" "" text "${text}")
  string(REGEX MATCHALL "<link>[^)#:]+\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^<link>(.*)\\)$" "\\1" target "${link}")
    get_filename_component(dir "${page}" DIRECTORY)
    if(NOT EXISTS "${dir}/${target}")
      message(FATAL_ERROR "${page} links to ${target}, which is not installed there")
    endif()
  endforeach()
endforeach()

set(man "${PREFIX}/share/man/man1/tamrik.1")
if(EXISTS "${man}.gz")
  execute_process(COMMAND gzip -dc "${man}.gz" OUTPUT_VARIABLE man_text COMMAND_ERROR_IS_FATAL ANY)
else()
  file(READ "${man}" man_text)
endif()
string(FIND "${man_text}" "\n.IR ${docdir}/usage.md ," at)
if(at EQUAL -1 OR NOT EXISTS "${docdir}/usage.md")
  message(FATAL_ERROR "the man page does not name the usage page as installed, ${docdir}/usage.md")
endif()
message(STATUS "installed in ${PREFIX}: tamrik and tamrik-launch in bin/, the pages' links and the man page's path resolve")
