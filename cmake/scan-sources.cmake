# The scanner's sources, named once: the library tamrik_scan, and the test
# that builds the scanner's paths with clang-cl (tests/clang-cl.cmake).
set(tamrik_scan_sources src/scan.cpp src/scan_sse2.cpp src/scan_avx2.cpp)
list(TRANSFORM tamrik_scan_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/../)
