# Every port driver library carries the same file name (libzkbrimo.so,
# zkbrimo.dll), so each one is built into a directory of its own.
function(brimo_add_driver target output_directory)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME zkbrimo
    NO_SONAME ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${output_directory}
    RUNTIME_OUTPUT_DIRECTORY ${output_directory})
  target_link_libraries(${target} PRIVATE zkbrimo_interface brimo_warnings)
endfunction()
