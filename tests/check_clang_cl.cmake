# The program's sources as MSVC sees them, with clang-cl for 64-bit Windows
# (_MSC_VER and __clang__ defined, /W4 /permissive- /WX): every source
# compiled, the Windows launcher's too, and the scanner's paths built and run
# under Wine against the portable path (tests/scan_agreement.cpp), and the
# decision on the processor's registers with MSVC's reading of them
# (tests/processor_features_test.cpp).
#
#   cmake [-DBUILD=build/clang-cl] -P tests/check_clang_cl.cmake
#
# Neither MSVC nor its C and C++ runtimes are here. The headers are
# MinGW-w64's and libstdc++'s for that target, as system headers (-imsvc);
# the scanner is linked by lld-link against MinGW-w64's import libraries of
# Windows' C runtime (msvcrt.dll) and KERNEL32, without a C++ runtime and
# without the C runtime's start-up code, so main is the entry.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH root)
if(NOT BUILD)
  set(BUILD ${root}/build/clang-cl)
endif()
file(MAKE_DIRECTORY ${BUILD})

find_program(CLANG_CL NAMES clang-cl clang-cl-14 REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(TAMRIK_WINE NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)
find_program(TAMRIK_SETARCH setarch REQUIRED)
set(mingw /usr/x86_64-w64-mingw32)
file(GLOB libstdcxx LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
if(NOT libstdcxx MATCHES "x86_64-w64-mingw32/([0-9]+)[^/]*/include/c\\+\\+$")
  message(FATAL_ERROR "no libstdc++ headers for MinGW-w64 (g++-mingw-w64-x86-64-posix)")
endif()
set(gcc_major ${CMAKE_MATCH_1})

# The headers are written for GCC, and take a compiler without __GNUC__ for
# one without GCC's attributes, which clang-cl has: __GNUC__ as MinGW-w64's
# GCC has it (the program tests _MSC_VER first, so it still takes its MSVC
# branches), __STRICT_ANSI__ as GCC defines it for -std=c++17, and
# __declspec as a macro, which MinGW-w64's headers look for, and the one
# value of GCC's atomics that libstdc++'s <atomic_base.h> takes from the
# compiler (1, as GCC has it on x86-64). setjmp.h stands
# in for MinGW-w64's, which clang's intrin.h contradicts.
set(compile
    ${CLANG_CL} --target=x86_64-pc-windows-msvc /nologo /std:c++17 /O2 /W4 /permissive- /WX
    -D__GNUC__=${gcc_major} -D__GNUC_MINOR__=0 -D__STRICT_ANSI__ -D__declspec=__declspec
    -D__GCC_ATOMIC_TEST_AND_SET_TRUEVAL=1
    -imsvc ${CMAKE_CURRENT_LIST_DIR}/clang-cl -imsvc ${libstdcxx} -imsvc ${libstdcxx}/x86_64-w64-mingw32
    -imsvc ${libstdcxx}/backward -imsvc ${mingw}/include /I${root}/src)
include(${root}/cmake/scan-sources.cmake)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${failed}): ${command}")
  endif()
endfunction()

# A scanner path's options for MSVC (cmake/scan-sources.cmake), where its
# processors are x86-64's; none for any other source.
function(compile_options_for source out)
  set(options "")
  foreach(path IN LISTS tamrik_scan_paths)
    if(source STREQUAL "${tamrik_src}/scan_${path}.cpp" AND "x86_64" MATCHES "${tamrik_scan_${path}_processors}")
      set(options ${tamrik_scan_${path}_msvc_options})
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# Every source, the program's and the Windows launcher's, as a Windows build
# compiles it (with exceptions): checked, no object written.
file(GLOB sources ${root}/src/*.cpp ${root}/launcher/*.cpp)
foreach(source IN LISTS sources)
  compile_options_for(${source} options)
  run(${compile} /EHsc /Zs ${options} -- ${source})
  message(STATUS "clang-cl /W4 /permissive- /WX: ${source}")
endforeach()

# The scanner's objects, for each test driver below. Without exceptions,
# since noexcept functions would otherwise call on the C++ runtime's frame
# handler; without the stack cookie (/GS-), which the C runtime's start-up
# code sets.
set(objects "")
foreach(source IN LISTS tamrik_scan_sources)
  get_filename_component(name ${source} NAME_WE)
  compile_options_for(${source} options)
  run(${compile} /EHs-c- /GS- /c ${options} /Fo${name}.obj -- ${source})
  list(APPEND objects ${name}.obj)
endforeach()

# A test driver of tests/, linked with the scanner into DRIVER.exe and run
# under Wine, started as the other Windows tests start it (wine.sh.in).
set(wine ${BUILD}/wine.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine.sh.in ${wine} @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE
               OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ENV{WINEPREFIX} ${BUILD}/wine)
set(ENV{WINEDEBUG} -all)
function(run_driver driver)
  run(${compile} /EHs-c- /GS- /c /Fo${driver}.obj -- ${CMAKE_CURRENT_LIST_DIR}/${driver}.cpp)
  run(${LLD_LINK} /nologo /subsystem:console /entry:main /nodefaultlib /out:${driver}.exe
      ${driver}.obj ${objects} /libpath:${mingw}/lib libmsvcrt.a libkernel32.a)
  run(${wine} ${driver}.exe)
endfunction()
# The scanner's paths against the portable one, and the choice among them;
# the decision on the processor's registers, MSVC's reading of them.
run_driver(scan_agreement)
run_driver(processor_features_test)
message(STATUS "clang-cl: every source compiles, the scanner's paths agree and the processor "
               "is asked as the tests ask it, under Wine")
