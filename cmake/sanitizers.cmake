# TAMRIK_SANITIZE: the sanitizers that every target of the project is built
# and linked with (the asan and fuzz presets: address,undefined), stopping at
# the first fault found. With TAMRIK_FUZZ the code is instrumented for
# libFuzzer's coverage as well; the fuzzers link libFuzzer itself.
if(TAMRIK_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "TAMRIK_SANITIZE takes GCC's and clang's -fsanitize= lists")
  endif()
  target_compile_options(tamrik_flags INTERFACE -fsanitize=${TAMRIK_SANITIZE} -fno-omit-frame-pointer
                                                -fno-sanitize-recover=all)
  target_link_options(tamrik_flags INTERFACE -fsanitize=${TAMRIK_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's instrumentation makes it take variables for uninitialised that are not.
    target_compile_options(tamrik_flags INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(TAMRIK_FUZZ)
  target_compile_options(tamrik_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
