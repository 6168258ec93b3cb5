# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, and checks what a user meets there: bin/ holding the executable and
# the compiler launcher beside it and nothing else, every relative link of the
# installed pages resolving, and where the man page is installed (Linux), its
# naming the usage page where it was installed; with CXX, the POSIX launcher
# run by its full path from PATH=/usr/bin:/bin, without the build's tamrik, as
# a CMake launcher is set: it converts the compile's warning with the tamrik
# beside it and keeps the compile's status, 0.
#   cmake -DBUILD=build/release -DPREFIX=scratch [-DPROGRAMS=tamrik.exe;tamrik-launch.exe]
#         [-DCXX=c++] -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAMS)
  set(PROGRAMS tamrik tamrik-launch)
endif()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB installed RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*")
list(SORT installed)
list(SORT PROGRAMS)
if(NOT installed STREQUAL PROGRAMS)
  message(FATAL_ERROR "the install puts ${installed} in bin/, not ${PROGRAMS}")
endif()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
endforeach()

set(docdir "${PREFIX}/share/doc/tamrik")
file(GLOB pages "${docdir}/*.md")
if(NOT pages)
  message(FATAL_ERROR "the install puts no pages in ${docdir}")
endif()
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
elseif(EXISTS "${man}")
  file(READ "${man}" man_text)
elseif("tamrik" IN_LIST PROGRAMS)
  message(FATAL_ERROR "the install puts no man page in ${PREFIX}/share/man/man1")
endif()
if(DEFINED man_text)
  string(FIND "${man_text}" "\n.IR ${docdir}/usage.md ," at)
  if(at EQUAL -1 OR NOT EXISTS "${docdir}/usage.md")
    message(FATAL_ERROR "the man page does not name the usage page as installed, ${docdir}/usage.md")
  endif()
endif()

if(CXX)
  file(WRITE "${PREFIX}/warn.cpp" "int main() {\n  int unused;\n  return 0;\n}\n")
  execute_process(
    COMMAND env PATH=/usr/bin:/bin LC_ALL=C "${PREFIX}/bin/tamrik-launch" ${CXX} -Wall -c warn.cpp -o warn.o
    WORKING_DIRECTORY "${PREFIX}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "warn\\.cpp\\(2\\):7: warning: unused variable")
    message(FATAL_ERROR "bin/tamrik-launch by its full path, PATH=/usr/bin:/bin: status ${status}, "
                        "not the compile's 0 with its warning converted:\n${output}")
  endif()
endif()
message(STATUS "installed in ${PREFIX}: ${PROGRAMS} in bin/, the pages' links resolve")
