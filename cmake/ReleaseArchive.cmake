# `tintwell_release_archive(<target> <platform>)`: a `release_archive` target that makes
# tintwell-<version>-<platform>.zip (the executable at its root, as the updater installs it) and its
# .sha256 in the build folder.
function(tintwell_release_archive target platform)
  set(archive "${PROJECT_BINARY_DIR}/tintwell-${PROJECT_VERSION}-${platform}.zip")
  add_custom_command(
    OUTPUT "${archive}" "${archive}.sha256"
    COMMAND "${CMAKE_COMMAND}" "-DEXECUTABLE=$<TARGET_FILE:${target}>" "-DNAME=tintwell${CMAKE_EXECUTABLE_SUFFIX}"
            "-DARCHIVE=${archive}" -P "${PROJECT_SOURCE_DIR}/cmake/release_archive.cmake"
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/release_archive.cmake"
    COMMENT "Release archive tintwell-${PROJECT_VERSION}-${platform}.zip"
    VERBATIM)
  add_custom_target(release_archive DEPENDS "${archive}")
endfunction()
