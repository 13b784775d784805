#!/usr/bin/env bash
# Cross-compiles the 32-bit Windows program with Debian's mingw-w64, as a
# Release build linked without symbols, and puts brimo.exe and brimo-io.exe
# beside the simulated-I/O-space zkbrimo.dll in build-win32/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${WINDOWS_BUILD_PACKAGES[@]}"

cmake -S . -B build-win32 -G Ninja --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBRIMO_BUILD_TESTS=OFF >/dev/null
cmake --build build-win32
cmake --install build-win32 --prefix build-win32/dist >/dev/null
echo "built build-win32/dist/brimo.exe, brimo-io.exe and zkbrimo.dll"
