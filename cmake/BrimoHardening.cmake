# Every Linux binary is hardened as Debian hardens its packages, whatever the
# build type: a stack protector, fortified C library calls, control-flow
# protection, position independence, and relocations resolved at start-up
# and then made read-only. The port helper holds a capability and the
# program does port I/O; neither may be the weak spot of a system.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  add_compile_options(-fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE needs the optimiser (the C library warns without it), and
# a sanitizer checks memory itself and sees less through the fortified calls.
if(NOT BRIMO_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
