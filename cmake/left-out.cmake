# What a plain build does without something that a check needs: leaves the
# check out and says so once. With TAMRIK_REQUIRE_ALL (the ci presets) every
# check must run, so the configure fails instead.
function(tamrik_left_out what needs)
  if(TAMRIK_REQUIRE_ALL)
    message(FATAL_ERROR "TAMRIK_REQUIRE_ALL: ${what} must be built, but ${needs} was not found "
                        "(scripts/install-deps test installs it)")
  endif()
  message(NOTICE "tamrik: ${what} left out: ${needs} not found "
                 "(scripts/install-deps test installs it)")
endfunction()
