# Two builds of one commit, in any two directories, give byte-identical
# programs and packages. What would differ is time: rcc records the time of
# each resource file (when it was checked out), and the package the time of
# the build. Both take SOURCE_DATE_EPOCH instead: the environment's, if it
# gives one, or else the time of the last commit: from data/source-date in a
# release tarball, where git archive wrote it, or from the clone's history.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/source-date release_date LIMIT_COUNT 1)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BRIMO_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(release_date MATCHES "^[0-9]+$")
  set(BRIMO_SOURCE_DATE_EPOCH ${release_date})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # safe.directory: the clone may belong to another user than the build.
    execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=* log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE BRIMO_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=* rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_directory
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit gives a new time.
    if(status EQUAL 0 AND EXISTS ${git_directory}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_directory}/logs/HEAD)
    endif()
  endif()
endif()
if(NOT BRIMO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No SOURCE_DATE_EPOCH, no release date and no git history: this build records its own time")
  return()
endif()

# rcc, run by custom commands, reads it from its environment.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${BRIMO_SOURCE_DATE_EPOCH}")
# So does CPack, which reads this file before it makes a package.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackSourceDate.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @BRIMO_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackSourceDate.cmake)
