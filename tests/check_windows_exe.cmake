# Checks the Windows executable: it imports no DLL beyond Windows' own (the
# C runtime and KERNEL32), it is marked for address randomisation anywhere in
# the 64-bit space and for a non-executable stack and heap, with the
# relocations that randomisation needs, and it carries its version
# information.
#   cmake -DEXE=tamrik.exe -DOBJDUMP=... -DWINDRES=... -DVERSION=x.y.z -P check_windows_exe.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${EXE} imports ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

# objdump -p names each flag of DllCharacteristics on a line of its own.
if(NOT dump MATCHES "\nDllCharacteristics[ \t]+([0-9a-fA-F]+)\n(([ \t]+[A-Z_]+\n)*)")
  message(FATAL_ERROR "objdump shows no DllCharacteristics for ${EXE}")
endif()
set(hex "${CMAKE_MATCH_1}")
set(characteristics "${CMAKE_MATCH_2}")
foreach(flag IN ITEMS DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
  if(NOT characteristics MATCHES "[ \t]${flag}\n")
    message(FATAL_ERROR "${EXE} lacks the ${flag} flag (DllCharacteristics ${hex})")
  endif()
endforeach()
# Without its base relocations, a DYNAMIC_BASE executable still loads at a fixed address.
if(NOT dump MATCHES "Base Relocation Directory \\[\\.reloc\\]")
  message(FATAL_ERROR "${EXE} has no base relocations, so it cannot be moved")
endif()
message(STATUS "DllCharacteristics: DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT, with relocations")

execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "windres could not read the resources of ${EXE}")
endif()
string(REPLACE "." ", " numeric "${VERSION}")
foreach(wanted IN ITEMS "VALUE \"ProductName\", \"tamrik\"" "VALUE \"FileVersion\", \"${VERSION}\""
                        "VALUE \"ProductVersion\", \"${VERSION}\"" "VALUE \"FileDescription\", \""
                        "FILEVERSION ${numeric}, 0" "PRODUCTVERSION ${numeric}, 0")
  string(FIND "${resources}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version resource of ${EXE} lacks ${wanted}")
  endif()
endforeach()
message(STATUS "version resource: ${VERSION}")
