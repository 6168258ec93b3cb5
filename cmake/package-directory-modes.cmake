# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for a package,
# before it is made: every directory 0755. The install makes them with the
# builder's umask, so that without this a package built under umask 077 would
# differ, and hold directories that nobody but root may enter.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
