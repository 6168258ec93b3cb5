# Checks that the Linux executable is linked statically: it names no shared
# library and no program interpreter.
#   cmake -DEXE=tamrik -DREADELF=readelf -P check_static.cmake
execute_process(COMMAND ${READELF} --program-headers --dynamic ${EXE} OUTPUT_VARIABLE dump
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${EXE}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dump}")
if(needed)
  message(FATAL_ERROR "${EXE} needs shared libraries: ${needed}")
endif()
if(dump MATCHES "INTERP")
  message(FATAL_ERROR "${EXE} names a program interpreter, so it is not static")
endif()
message(STATUS "${EXE} is static")
