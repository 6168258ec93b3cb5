# High warning levels for the project's own targets; errors when asked for
# (the presets do).
if(MSVC)
  target_compile_options(tamrik_flags INTERFACE /W4 /permissive- $<$<BOOL:${TAMRIK_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(
    tamrik_flags INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
                           $<$<BOOL:${TAMRIK_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
