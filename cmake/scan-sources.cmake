# The scanner's sources, named once: for the library tamrik_scan, and for
# tests/check_clang_cl.cmake, which builds them with clang-cl. The AVX2 path's
# file is the one compiled for AVX2.
cmake_path(SET tamrik_src NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../src")
set(tamrik_scan_avx2_source ${tamrik_src}/scan_avx2.cpp)
set(tamrik_scan_sources ${tamrik_src}/scan.cpp ${tamrik_src}/scan_portable.cpp
    ${tamrik_src}/scan_sse2.cpp ${tamrik_scan_avx2_source})
