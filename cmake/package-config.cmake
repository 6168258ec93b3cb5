# Read by CPack before it installs for each package (CPACK_PROJECT_CONFIG_FILE):
# an archive is unpacked anywhere, so that its files name each other relative
# to the directory it unpacks to; the .deb installs under its prefix.
if(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  set(ENV{TAMRIK_PACKAGE_UNPACKED_ANYWHERE} 1)
else()
  set(ENV{TAMRIK_PACKAGE_UNPACKED_ANYWHERE} "")
endif()
