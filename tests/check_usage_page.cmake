# Checks that the usage page shows each example file exactly as it is (a batch
# file's CR LF as the page's line ends), so that what the page says is what
# the usage tests run.
#   cmake -DPAGE=doc/usage.md -DEXAMPLES=doc/examples -P check_usage_page.cmake
file(READ ${PAGE} page)
file(GLOB examples ${EXAMPLES}/*)
foreach(example IN LISTS examples)
  file(READ ${example} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(FIND "${page}" "${text}" at)
  if(at EQUAL -1)
    get_filename_component(name ${example} NAME)
    message(FATAL_ERROR "${PAGE} does not show ${name} as it is")
  endif()
endforeach()
