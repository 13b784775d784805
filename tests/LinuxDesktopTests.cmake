# Tests of the Linux program as a user meets it: the Qt window, the real
# process in an X server, its command line, the installed files, the Debian
# package in a throwaway Debian root, and the hardware driver on port hardware
# emulated by QEMU.

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(qt_main_window_tests qt_main_window_test.cpp)
set_target_properties(qt_main_window_tests PROPERTIES AUTOMOC ON)
target_include_directories(qt_main_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qt_main_window_tests PRIVATE brimo_ui_qt Qt6::Test brimo_warnings)
target_compile_definitions(qt_main_window_tests PRIVATE
  RECORDING_DRIVER="${BRIMO_RECORDING_DRIVER}")
add_dependencies(qt_main_window_tests zkbrimo_recording)
# Without a window manager, and with one, which frames the windows as on
# every desktop: they must be centred by their outer frame.
add_test(NAME qt_main_window_tests
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh $<TARGET_FILE:qt_main_window_tests>)
add_test(NAME qt_main_window_tests_openbox
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox $<TARGET_FILE:qt_main_window_tests>)

# The bench window's panels as a screen reader reads them.
add_executable(qt_bench_window_tests qt_bench_window_test.cpp)
set_target_properties(qt_bench_window_tests PROPERTIES AUTOMOC ON)
target_link_libraries(qt_bench_window_tests PRIVATE brimo_bench_qt Qt6::Test brimo_warnings)
add_test(NAME qt_bench_window_tests
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh $<TARGET_FILE:qt_bench_window_tests>)

find_package(X11 REQUIRED)
add_executable(close_window e2e/close_window.cpp)
target_link_libraries(close_window PRIVATE X11::X11 brimo_warnings)
add_test(NAME brimo_window_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/brimo_window_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE_DIR:zkbrimo_simulated> $<TARGET_FILE:close_window>
    ${CMAKE_BINARY_DIR}/test-output)

# The bench window, read back from its screenshots, while the main window
# and brimo-io use the shared simulated I/O space.
add_executable(read_bench_screen e2e/read_bench_screen.cpp)
target_include_directories(read_bench_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(read_bench_screen PRIVATE brimo_bench_qt brimo_warnings)
add_test(NAME bench_window_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bench_window_test.sh
    $<TARGET_FILE:brimo_bench> $<TARGET_FILE:brimo> $<TARGET_FILE:brimo-io>
    $<TARGET_FILE_DIR:zkbrimo_simulated> $<TARGET_FILE:read_bench_screen>
    ${CMAKE_BINARY_DIR}/test-output/bench-window)

# The bench and brimo-io while a program that holds the space is stopped.
add_test(NAME bench_paused_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bench_paused_test.sh
    $<TARGET_FILE:brimo_bench> $<TARGET_FILE:brimo-io> $<TARGET_FILE_DIR:zkbrimo_simulated>
    $<TARGET_FILE:hold_space> $<TARGET_FILE:read_bench_screen>
    ${CMAKE_BINARY_DIR}/test-output/bench-paused)

# Without a window manager, and with one, which moves the keyboard between
# the windows as on every desktop.
add_test(NAME keystroke_races_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/keystroke_races_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE_DIR:zkbrimo_recording> ${CMAKE_BINARY_DIR}/test-output)
add_test(NAME keystroke_races_e2e_openbox
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/keystroke_races_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE_DIR:zkbrimo_recording>
    ${CMAKE_BINARY_DIR}/test-output/openbox)

# Under a window manager, which gives each new message box the keyboard.
add_executable(grab_keyboard e2e/grab_keyboard.cpp)
target_link_libraries(grab_keyboard PRIVATE X11::X11 brimo_warnings)
add_test(NAME message_box_enter_e2e_openbox
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/message_box_enter_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE_DIR:zkbrimo_recording> $<TARGET_FILE:grab_keyboard>
    ${CMAKE_BINARY_DIR}/test-output/message-box-enter)

add_library(planted_library SHARED e2e/planted_library.cpp)
# With a window manager, which keeps its connection: the X server resets when
# its last client leaves, and the program, started again right then, would
# lose its connection.
add_test(NAME planted_library_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh --openbox
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/planted_library_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE:planted_library> ${CMAKE_BINARY_DIR}/test-output)

# Every program and library built here searches only absolute directories.
add_test(NAME runpath
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/runpath_test.sh ${CMAKE_BINARY_DIR}/src
    ${CMAKE_BINARY_DIR}/drivers ${CMAKE_BINARY_DIR}/tests)

add_test(NAME command_line
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh ${CMAKE_CURRENT_SOURCE_DIR}/command_line_test.sh
    $<TARGET_FILE:brimo> $<TARGET_FILE:brimo_bench>)

add_test(NAME install_tree
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${BRIMO_APP_ID}
    ${BRIMO_DRIVER_DIR} ${BRIMO_DRIVER_FULL_DIR} ${CMAKE_INSTALL_SYSCONFDIR} ${BRIMO_BENCH_APP_ID})

if(TARGET brimo_port_helper)
  add_test(NAME system_install
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system_install_test.sh ${PROJECT_SOURCE_DIR}
      ${CMAKE_BINARY_DIR} ${BRIMO_DRIVER_FULL_DIR}/${BRIMO_PORT_HELPER} ${BRIMO_PORT_GROUP}
      ${CMAKE_BINARY_DIR}/debian-root ${CMAKE_BINARY_DIR}/system-install ${BRIMO_PORT_POLICY}
      ${BRIMO_SHIPPED_PORT_POLICY})
  set_tests_properties(system_install PROPERTIES TIMEOUT 1200)
endif()

add_test(NAME debian_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/with_xvfb.sh
    ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/package ${BRIMO_APP_ID} ${CMAKE_BINARY_DIR}/debian-root
    ${BRIMO_BENCH_APP_ID})
set_tests_properties(debian_package PROPERTIES TIMEOUT 1200)

# Real port hardware, emulated by QEMU: the guest runs hardware_port_tests.
set(BRIMO_GUEST_KERNEL ${PROJECT_SOURCE_DIR}/.cache/vmlinuz-cloud-amd64 CACHE FILEPATH
  "The kernel that the port hardware test boots in QEMU (scripts/test.sh fetches it)")
if(TARGET zkbrimo_hardware)
  add_executable(hardware_port_tests hardware/hardware_port_test.cpp)
  target_link_libraries(hardware_port_tests PRIVATE brimo_port brimo_warnings GTest::gtest)
  target_include_directories(hardware_port_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(hardware_port_tests PRIVATE
    PORT_HELPER="${BRIMO_DRIVER_FULL_DIR}/${BRIMO_PORT_HELPER}"
    PORT_HELPER_NAME="${BRIMO_PORT_HELPER}" PORT_POLICY="${BRIMO_PORT_POLICY}"
    PACKAGE_FILE="${BRIMO_PACKAGE_FILE}")
  # Found as the installed program finds its driver.
  set_target_properties(hardware_port_tests PROPERTIES BUILD_RPATH ${BRIMO_DRIVER_FULL_DIR})
  add_executable(run_as hardware/run_as.cpp)
  target_link_libraries(run_as PRIVATE brimo_warnings)
  add_test(NAME hardware_qemu
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/hardware/qemu_test.sh
      $<TARGET_FILE:hardware_port_tests> $<TARGET_FILE:run_as> $<TARGET_FILE:zkbrimo_hardware>
      $<TARGET_FILE:brimo_port_helper> $<TARGET_FILE:zkbrimo_simulated> ${BRIMO_DRIVER_FULL_DIR}
      ${BRIMO_PORT_POLICY} ${BRIMO_SHIPPED_PORT_POLICY} ${BRIMO_PORT_GROUP} ${BRIMO_GUEST_KERNEL}
      ${CMAKE_BINARY_DIR}/qemu $<TARGET_FILE:brimo-io>)
  set_tests_properties(hardware_qemu PROPERTIES TIMEOUT 900)
endif()
