# Checks how the Linux executable is linked, from its ELF headers:
#   STATIC  it names no shared library and no program interpreter (else it
#           names the interpreter that loads them)
#   PIE     it is position-independent (ELF type DYN, flagged PIE), so that it
#           loads at a random address (else ELF type EXEC, at a fixed one)
#   RELRO   its relocations are all done at start (BIND_NOW) and their tables
#           are read-only after that (GNU_RELRO)
# and always that its stack is not executable. A static executable at a
# fixed address (where the toolchain cannot link a static PIE) has no dynamic
# section: nothing to bind, no interpreter, no library named.
#   cmake -DEXE=tamrik -DREADELF=readelf -DSTATIC=ON -DPIE=ON -DRELRO=ON -P check_linux_exe.cmake
execute_process(COMMAND ${READELF} --file-header --program-headers --dynamic ${EXE}
                OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${EXE}")
endif()

if(NOT dump MATCHES "\n *Type: +([A-Z]+)")
  message(FATAL_ERROR "readelf shows no ELF type for ${EXE}")
endif()
set(type ${CMAKE_MATCH_1})
if(PIE)
  if(NOT type STREQUAL "DYN" OR NOT dump MATCHES "\\(FLAGS_1\\) +Flags:[A-Z ]* PIE")
    message(FATAL_ERROR "${EXE} is not position-independent: ELF type ${type}, no PIE flag")
  endif()
elseif(NOT type STREQUAL "EXEC")
  message(FATAL_ERROR "${EXE} is of ELF type ${type}, where a fixed-address executable was linked")
endif()

# The dynamic section, which every PIE has (a static one, to relocate itself).
set(dynamic OFF)
if(dump MATCHES "\n *DYNAMIC ")
  set(dynamic ON)
elseif(NOT STATIC)
  message(FATAL_ERROR "${EXE} has no dynamic section, but it is linked against shared libraries")
endif()

string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dump}")
if(STATIC)
  if(needed)
    message(FATAL_ERROR "${EXE} needs shared libraries: ${needed}")
  endif()
  if(dump MATCHES "\n *INTERP ")
    message(FATAL_ERROR "${EXE} names a program interpreter, so it is not static")
  endif()
elseif(NOT dump MATCHES "\n *INTERP ")
  message(FATAL_ERROR "${EXE} names no program interpreter, but it is linked against shared libraries")
endif()

if(RELRO)
  if(NOT dump MATCHES "\n *GNU_RELRO ")
    message(FATAL_ERROR "${EXE} has no read-only relocation segment (GNU_RELRO)")
  endif()
  if(dynamic AND NOT dump MATCHES "\\(FLAGS\\) +[A-Z_ ]*BIND_NOW" AND NOT dump MATCHES
                                                           "\\(FLAGS_1\\) +Flags:[A-Z ]* NOW")
    message(FATAL_ERROR "${EXE} binds its symbols lazily, not at start (no BIND_NOW)")
  endif()
endif()

# GNU_STACK: offsets and sizes, then the flags, RW without E.
if(NOT dump MATCHES "\n *GNU_STACK [^\n]*\n?[^\n]* RW  ")
  message(FATAL_ERROR "${EXE} has no GNU_STACK header, or its stack is executable")
endif()

set(how "dynamically linked")
if(STATIC)
  set(how "static")
endif()
if(PIE)
  string(APPEND how " PIE")
endif()
if(RELRO AND dynamic)
  string(APPEND how ", relro, bind now")
elseif(RELRO)
  string(APPEND how ", relro, no dynamic section: nothing to bind")
endif()
message(STATUS "${EXE}: ${how}")
