# The port helper with stand-in port instructions (stand_in_port_helper.cpp),
# for the tests and the benchmarks; whichever of them is built first defines
# it.
include_guard(GLOBAL)
add_executable(brimo_stand_in_port_helper ${CMAKE_CURRENT_LIST_DIR}/stand_in_port_helper.cpp)
target_include_directories(brimo_stand_in_port_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brimo_stand_in_port_helper PRIVATE zkbrimo_hardware_parts brimo_warnings)
