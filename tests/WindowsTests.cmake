# The Windows build's tests run under Wine, in a Wine prefix of the build's
# own that one setup test creates before the others start.
set(BRIMO_WINE_ENVIRONMENT
  WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32 WINEDEBUG=-all)
add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${BRIMO_WINE_ENVIRONMENT}
  wineboot --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

set(windows_tests port_tests driver_binding_tests simulated_driver_tests ui_tests
  allocation_tests)
set_tests_properties(${windows_tests} PROPERTIES
  ENVIRONMENT "${BRIMO_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)
