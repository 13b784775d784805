# A Debian package of the program and brimo-io, the drivers, the desktop
# files, the manual pages, brimo-io's bash completion, and the copyright file
# and changelog, from a Release build:
#   cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb && cd build-deb && cpack -G DEB
# The package installs under the prefix the build was configured with, as the
# program's RUNPATH names its driver directory by absolute path.
set(CPACK_PACKAGE_NAME ${BRIMO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brimo project")
set(CPACK_PACKAGE_CONTACT "${BRIMO_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${BRIMO_LICENSE_FILE})
# The package ships no symbol tables and no debug information, whatever the
# build type.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Brimo makes exactly one I/O port access per click, 8, 16 or 32 bits wide,\n\
through a port driver library bound at run time. Its command-line program,\n\
brimo-io, makes the same accesses from shells and scripts, without a\n\
display. It comes with a driver for real ports on Linux/x86 and a simulated\n\
I/O space that needs no privilege.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BRIMO_PACKAGE_ARCHITECTURE})
set(CPACK_DEBIAN_FILE_NAME ${BRIMO_PACKAGE_FILE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland plugin: without it the window cannot start on a Wayland
# desktop that has no X server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# The port helper gets its group, mode and capability on configure; the
# port policy is a conffile.
if(TARGET brimo_port_helper)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst
    ${PROJECT_BINARY_DIR}/debian/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
