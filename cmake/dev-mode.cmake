# The developer mode (TAMRIK_DEVELOPER_MODE, which the presets turn on): the
# tests, with tamrik.exe cross-built for them under Wine, and the benchmarks,
# each built where its library is found and left out, said once, where not.
option(BUILD_TESTING "Build the tests" ON)
option(TAMRIK_WINDOWS_TESTS "Cross-build tamrik.exe as well and test it under Wine" ON)
option(TAMRIK_BUILD_BENCH "Build the benchmarks" ON)
set(TAMRIK_GTEST_SOURCE "" CACHE PATH
    "GoogleTest's sources, built with the tests instead of the installed library (cross builds: /usr/src/googletest)")

if(BUILD_TESTING)
  if(TAMRIK_GTEST_SOURCE)
    # Built for the target, without the project's warnings; SYSTEM, so that
    # its headers do not warn in the tests either.
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW) # its options take these values
    set(INSTALL_GTEST OFF)
    set(BUILD_GMOCK OFF)
    add_subdirectory(${TAMRIK_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
    set(GTest_FOUND ON)
  else()
    find_package(GTest QUIET)
  endif()
  if(NOT GTest_FOUND)
    tamrik_left_out("the unit and end-to-end tests" "GoogleTest (libgtest-dev)")
  endif()
  enable_testing()
  add_subdirectory(tests)
endif()

if(TAMRIK_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_subdirectory(bench)
  else()
    tamrik_left_out("the micro-benchmarks" "Google Benchmark (libbenchmark-dev)")
  endif()
endif()
