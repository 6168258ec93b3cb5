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
# Under the sanitizers (-fsanitize= in CMAKE_CXX_FLAGS: the asan and fuzz
# presets) the checked calls are left out: the sanitizers check every access
# themselves, and glibc's checked variants would hide some calls from them.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(tamrik_hardening_compile "")
set(tamrik_hardening_link "")
if(NOT WIN32 AND NOT MSVC)
  check_cxx_compiler_flag(-fPIE TAMRIK_HAVE_FPIE)
  if(TAMRIK_HAVE_FPIE)
    list(APPEND tamrik_hardening_compile -fPIE)
  endif()
  check_cxx_compiler_flag(-fstack-protector-strong TAMRIK_HAVE_STACK_PROTECTOR_STRONG)
  if(TAMRIK_HAVE_STACK_PROTECTOR_STRONG)
    list(APPEND tamrik_hardening_compile -fstack-protector-strong)
  endif()
  string(FIND "${CMAKE_CXX_FLAGS}" "-fsanitize=" sanitized)
  if(sanitized EQUAL -1)
    # Undefined first: a compiler that defines it itself (Ubuntu's) would warn
    # of a redefinition.
    list(APPEND tamrik_hardening_compile
         "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" TAMRIK_HAVE_RELRO_NOW)
  if(TAMRIK_HAVE_RELRO_NOW)
    list(APPEND tamrik_hardening_link "LINKER:-z,relro,-z,now")
  endif()
  if(TAMRIK_HAVE_FPIE)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    check_linker_flag(CXX -static-pie TAMRIK_HAVE_STATIC_PIE)
    check_linker_flag(CXX -pie TAMRIK_HAVE_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
  endif()
endif()

# The compile flags, for the executable and the libraries linked into it.
function(tamrik_harden target)
  target_compile_options(${target} PRIVATE ${tamrik_hardening_compile})
endfunction()

# The compile and link flags for the executable itself; static (TAMRIK_STATIC)
# as a static PIE where the C library has the start-up code for one (glibc's
# rcrt1.o), else as a plain static executable, which configure says. Sets
# TAMRIK_STATIC_PIE in the caller's scope, for the test of the executable.
function(tamrik_harden_executable target)
  tamrik_harden(${target})
  target_link_options(${target} PRIVATE ${tamrik_hardening_link})
  set(static_pie OFF)
  if(WIN32 OR APPLE OR MSVC)
    # Nothing here: the toolchain file links the Windows executable statically.
  elseif(TAMRIK_STATIC)
    if(TAMRIK_HAVE_STATIC_PIE)
      # lintian warns of the packaged executable: shared-library-lacks-prerequisites.
      # It takes every ELF file of type DYN for a shared library, and one that
      # names no library (as a static PIE does) as one that lacks its own.
      target_link_options(${target} PRIVATE -static-pie)
      set(static_pie ON)
    else()
      if(DEFINED ENV{CI})
        message(FATAL_ERROR "CI builds a static PIE, but the compiler cannot link one (-static-pie)")
      endif()
      message(NOTICE "tamrik: the compiler cannot link a static PIE (-static-pie); "
                     "linking a plain static executable, at a fixed address")
      # No C or C++ runtime is needed on the target, and start-up loads nothing.
      target_link_options(${target} PRIVATE -static)
    endif()
  elseif(TAMRIK_HAVE_PIE)
    target_link_options(${target} PRIVATE -pie)
  endif()
  set(TAMRIK_STATIC_PIE ${static_pie} PARENT_SCOPE)
endfunction()
