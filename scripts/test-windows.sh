#!/usr/bin/env bash
# Cross-compiles the Windows program and its tests and runs them under Wine:
# the toolkit-free tests, brimo.exe in an X server, and a check of the files.
# Called by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Wine for 32-bit programs comes from Debian's i386 architecture, whose
# package lists the installation fetches.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
install_missing_packages "${WINDOWS_BUILD_PACKAGES[@]}" wine wine32:i386 icoutils imagemagick \
  xvfb xdotool xclip googletest

# A Release build, as scripts/build-windows.sh makes: the tests run the files
# that are shipped.
cmake -S . -B build-win32 -G Ninja --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBRIMO_BUILD_TESTS=ON -DBRIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-win32
ctest --test-dir build-win32 --output-on-failure -j "$(nproc)"
