# The Windows build's tests run under Wine, in a Wine prefix of the build's
# own that one setup test creates before the others start.
set(BRIMO_WINE_ENVIRONMENT
  WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32 WINEDEBUG=-all)
add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${BRIMO_WINE_ENVIRONMENT}
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_prefix.sh)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

add_test(NAME brimo_io_cases
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/io/brimo_io_test.sh $<TARGET_FILE:brimo-io>
    $<TARGET_FILE:zkbrimo_recording> $<TARGET_FILE:zkbrimo_incomplete> ${BRIMO_IO_CASES} wine)
add_test(NAME brimo_io_process
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/io/brimo_io_process_test.sh $<TARGET_FILE:brimo-io>
    $<TARGET_FILE:zkbrimo_recording> wine)
add_test(NAME wine_shared_space
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/shared_space_test.sh $<TARGET_FILE:brimo-io>
    $<TARGET_FILE:zkbrimo_simulated> $<TARGET_FILE:hold_space>)

set(windows_tests port_tests driver_binding_tests port_steps_tests simulated_driver_tests ui_tests
  allocation_tests io_tests brimo_io_cases brimo_io_process wine_shared_space)
set_tests_properties(${windows_tests} PROPERTIES
  ENVIRONMENT "${BRIMO_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)

if(NOT BRIMO_BUILD_GUI)
  return()
endif()

add_test(NAME windows_files
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/pe_files_test.sh $<TARGET_FILE:brimo>
    $<TARGET_FILE:zkbrimo_simulated> ${PROJECT_SOURCE_DIR}/src/ui/resources
    $<TARGET_FILE:brimo-io>)

add_test(NAME brimo_exe_wine
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/brimo_exe_test.sh $<TARGET_FILE:brimo>
    $<TARGET_FILE:zkbrimo_simulated> $<TARGET_FILE:zkbrimo_recording>
    ${CMAKE_BINARY_DIR}/test-output $<TARGET_FILE:brimo-io>)
# Alone, as it ends every Wine process of the prefix when it is done.
set_tests_properties(brimo_exe_wine PROPERTIES
  ENVIRONMENT "${BRIMO_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine TIMEOUT 600 RUN_SERIAL ON)
