# The same source gives the same bytes wherever it is checked out: the
# compiler writes paths under the source tree (in debug information, in
# __FILE__) relative to it, as `.`. The packages take their time stamps from
# SOURCE_DATE_EPOCH where it is set (CPack does that itself; the gzipped files
# are made with gzip -n, see install-rules.cmake).
include(CheckCXXCompilerFlag)

check_cxx_compiler_flag("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." TAMRIK_HAVE_FILE_PREFIX_MAP)
if(TAMRIK_HAVE_FILE_PREFIX_MAP)
  target_compile_options(tamrik_flags INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()
