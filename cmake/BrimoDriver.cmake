# Where the installed program finds its port driver: a directory of its own,
# named in the program's RUNPATH by its absolute path. The loader honours an
# absolute RUNPATH even when the program runs with file capabilities, where it
# ignores LD_LIBRARY_PATH and $ORIGIN.
set(BRIMO_DRIVER_DIR ${CMAKE_INSTALL_LIBDIR}/brimo)
set(BRIMO_DRIVER_FULL_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/brimo)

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
    RUNTIME_OUTPUT_DIRECTORY ${output_directory}
    ARCHIVE_OUTPUT_DIRECTORY ${output_directory})
  target_link_libraries(${target} PRIVATE zkbrimo_interface brimo_warnings)
  if(WIN32)
    # zkbrimo.dll, exporting the stdcall functions under their plain names.
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()

# Real ports for users who are not root: the port helper, installed beside
# the hardware driver, which finds it there; the group whose members may run
# it; and the administrator's port policy, whose path the helper has built in.
set(BRIMO_PORT_HELPER brimo-port-helper)
set(BRIMO_PORT_GROUP brimo)
set(BRIMO_PORT_POLICY ${CMAKE_INSTALL_FULL_SYSCONFDIR}/brimo/ports)
# The policy as shipped, made from data/ports.in.
set(BRIMO_SHIPPED_PORT_POLICY ${PROJECT_BINARY_DIR}/policy/ports)

# The Debian package's file, as dpkg-deb names it, <name>_<version>_<arch>.deb:
# the message about a missing port policy says how to install it again.
set(BRIMO_PACKAGE_NAME brimo)
find_program(BRIMO_DPKG dpkg)
mark_as_advanced(BRIMO_DPKG)
if(BRIMO_DPKG)
  execute_process(COMMAND ${BRIMO_DPKG} --print-architecture
    OUTPUT_VARIABLE BRIMO_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(BRIMO_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  set(BRIMO_PACKAGE_ARCHITECTURE i386)
else()
  set(BRIMO_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(BRIMO_PACKAGE_FILE
  ${BRIMO_PACKAGE_NAME}_${PROJECT_VERSION}_${BRIMO_PACKAGE_ARCHITECTURE}.deb)
