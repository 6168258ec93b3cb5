# Hardening of the program's own code, with the flags that Debian builds its
# packages with, each where the compiler and the linker take it:
#
#   -fPIE, and -pie or -static-pie   the executable loads at a random address
#   -fstack-protector-strong         a canary on every function with an array or
#                                    a local whose address is taken
#   -D_FORTIFY_SOURCE=2              glibc's checked string and I/O calls where the
#                                    size is known; optimised builds only, since
#                                    the checks need the optimiser
#   -Wl,-z,relro,-z,now              every symbol bound at start, and the tables
#                                    that held them read-only after that
#
# Only on Linux (and other ELF systems). The Windows executable takes none of
# them: MinGW-w64's stack protector and fortified calls need its libssp, and
# its linker already marks the executable for address randomisation
# (DYNAMIC_BASE, HIGH_ENTROPY_VA) and a non-executable stack and heap
# (NX_COMPAT), which tests/check_windows_exe.cmake checks.
#
# Under the sanitizers (TAMRIK_SANITIZE) the checked calls are left out: the
# sanitizers check every access themselves, and glibc's checked variants would
# hide some calls from them.
#
# The compile flags and -z relro,now go on tamrik_flags. The executable's own
# way of linking goes into TAMRIK_EXECUTABLE_LINK_OPTIONS, and what it gives
# into TAMRIK_EXECUTABLE_PIE, for the test of the executable.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(TAMRIK_EXECUTABLE_LINK_OPTIONS "")
set(TAMRIK_EXECUTABLE_PIE OFF)
if(WIN32 OR APPLE OR MSVC)
  # Nothing here: the toolchain file links the Windows executable statically;
  # macOS links against its system libraries alone (it has no static C
  # library), and its linker makes every executable a PIE.
  return()
endif()

check_cxx_compiler_flag(-fPIE TAMRIK_HAVE_FPIE)
if(TAMRIK_HAVE_FPIE)
  target_compile_options(tamrik_flags INTERFACE -fPIE)
endif()
check_cxx_compiler_flag(-fstack-protector-strong TAMRIK_HAVE_STACK_PROTECTOR_STRONG)
if(TAMRIK_HAVE_STACK_PROTECTOR_STRONG)
  target_compile_options(tamrik_flags INTERFACE -fstack-protector-strong)
endif()
if(NOT TAMRIK_SANITIZE)
  # Undefined first: a compiler that defines it itself (Ubuntu's) would warn
  # of a redefinition.
  target_compile_options(tamrik_flags
                         INTERFACE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
check_linker_flag(CXX "LINKER:-z,relro,-z,now" TAMRIK_HAVE_RELRO_NOW)
if(TAMRIK_HAVE_RELRO_NOW)
  target_link_options(tamrik_flags INTERFACE "LINKER:-z,relro,-z,now")
endif()
if(TAMRIK_HAVE_FPIE)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  check_linker_flag(CXX -static-pie TAMRIK_HAVE_STATIC_PIE)
  check_linker_flag(CXX -pie TAMRIK_HAVE_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
endif()

# Static (TAMRIK_STATIC): no C or C++ runtime is needed on the target, and
# start-up loads nothing. A static PIE where the C library has the start-up
# code for one (glibc's rcrt1.o), else a plain static executable, at a fixed
# address, which configure says.
if(TAMRIK_STATIC AND TAMRIK_HAVE_STATIC_PIE)
  # lintian warns of the packaged executable: shared-library-lacks-prerequisites.
  # It takes every ELF file of type DYN for a shared library, and one that
  # names no library (as a static PIE does) as one that lacks its own.
  set(TAMRIK_EXECUTABLE_LINK_OPTIONS -static-pie)
  set(TAMRIK_EXECUTABLE_PIE ON)
elseif(TAMRIK_STATIC)
  if(TAMRIK_REQUIRE_ALL)
    # CI's toolchains all link one: a failed check here is a fault of the build.
    message(FATAL_ERROR "TAMRIK_REQUIRE_ALL: the compiler cannot link a static PIE (-static-pie)")
  endif()
  message(NOTICE "tamrik: the compiler cannot link a static PIE (-static-pie); "
                 "linking a plain static executable, at a fixed address")
  set(TAMRIK_EXECUTABLE_LINK_OPTIONS -static)
elseif(TAMRIK_HAVE_PIE)
  set(TAMRIK_EXECUTABLE_LINK_OPTIONS -pie)
  set(TAMRIK_EXECUTABLE_PIE ON)
endif()
