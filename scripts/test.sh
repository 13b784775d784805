#!/usr/bin/env bash
# Installs what is missing, builds Brimo with warnings as errors and runs
# every test. Tests with windows start X servers of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" googletest libgtest-dev xvfb xdotool xclip \
  imagemagick locales desktop-file-utils appstream

# The number text tests check that a German locale changes nothing.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  "${sudo[@]}" locale-gen >/dev/null
fi

cmake -S . -B build -G Ninja -DBRIMO_BUILD_TESTS=ON -DBRIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
