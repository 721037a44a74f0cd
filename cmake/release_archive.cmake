# Makes a release archive: the executable alone at the root of a ZIP, and beside it the archive's
# SHA-256 in `sha256sum` form (the digest the version server publishes for it).
# Usage: cmake -DEXECUTABLE=<file> -DNAME=<its name in the archive> -DARCHIVE=<out.zip> -P release_archive.cmake
foreach(var EXECUTABLE NAME ARCHIVE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "release_archive.cmake needs -D${var}=...")
  endif()
endforeach()

set(stage "${ARCHIVE}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${EXECUTABLE}" "${stage}/${NAME}")
file(CHMOD "${stage}/${NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
# A fixed time: the same executable always makes the same archive.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}.part" --format=zip "--mtime=2000-01-01 00:00:00 UTC"
                        "${NAME}" WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
  file(REMOVE "${ARCHIVE}.part")
  message(FATAL_ERROR "could not write ${ARCHIVE}")
endif()
file(RENAME "${ARCHIVE}.part" "${ARCHIVE}")
file(SHA256 "${ARCHIVE}" digest)
get_filename_component(archive_name "${ARCHIVE}" NAME)
file(WRITE "${ARCHIVE}.sha256" "${digest}  ${archive_name}\n")
message(STATUS "${archive_name}: ${digest}")
