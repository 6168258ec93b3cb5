# The scanner's sources, named once: for the library tamrik_scan, and for
# tests/check_clang_cl.cmake, which builds them with clang-cl. The table of
# paths (scan.cpp) and what it asks of the processor (processor_features.cpp),
# then one line for each path: its file src/scan_NAME.cpp,
# the processors of the builds that compile its scanner in (BUILT_FOR; else
# those of FOR_PROCESSORS; else every build: elsewhere the file compiles to
# no scanner, and tests/scan_test.cpp checks the table against this), and
# the options that it is compiled with where the target's processor matches
# FOR_PROCESSORS (GNU: GCC and clang; MSVC: MSVC and clang-cl). What a path's
# file holds runs only where the processor can run it (scan.cpp asks the
# processor at run time).
cmake_path(SET tamrik_src NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../src")
set(tamrik_scan_sources ${tamrik_src}/scan.cpp ${tamrik_src}/processor_features.cpp)
set(tamrik_scan_paths "")

macro(tamrik_scan_path name)
  cmake_parse_arguments(tamrik_path "" "BUILT_FOR;FOR_PROCESSORS" "GNU;MSVC" ${ARGN})
  list(APPEND tamrik_scan_paths ${name})
  list(APPEND tamrik_scan_sources ${tamrik_src}/scan_${name}.cpp)
  set(tamrik_scan_${name}_processors "${tamrik_path_FOR_PROCESSORS}")
  set(tamrik_scan_${name}_built_for "${tamrik_path_BUILT_FOR}")
  if(NOT tamrik_path_BUILT_FOR)
    set(tamrik_scan_${name}_built_for "${tamrik_path_FOR_PROCESSORS}")
  endif()
  set(tamrik_scan_${name}_gnu_options "${tamrik_path_GNU}")
  set(tamrik_scan_${name}_msvc_options "${tamrik_path_MSVC}")
endmacro()

# The paths that a build for `processor` compiles its scanner in, into `out`.
function(tamrik_scan_paths_built_for processor out)
  set(built "")
  foreach(path IN LISTS tamrik_scan_paths)
    if(NOT tamrik_scan_${path}_built_for OR processor MATCHES "${tamrik_scan_${path}_built_for}")
      list(APPEND built ${path})
    endif()
  endforeach()
  set(${out} "${built}" PARENT_SCOPE)
endfunction()

set(x86 "^(x86_64|AMD64|amd64|i.86)$")
tamrik_scan_path(portable)
tamrik_scan_path(sse2 BUILT_FOR "^(x86_64|AMD64|amd64)$")
# GCC on 64-bit Windows cannot align its stack to 32 bytes, so a vector
# spilled there must be moved with unaligned instructions.
tamrik_scan_path(avx2 FOR_PROCESSORS "${x86}"
                 GNU -mavx2 "$<$<PLATFORM_ID:Windows>:-Wa,-muse-unaligned-vector-move>"
                 MSVC /arch:AVX2)
# Little-endian arm64 alone.
tamrik_scan_path(neon BUILT_FOR "^(aarch64|arm64|ARM64)$")
