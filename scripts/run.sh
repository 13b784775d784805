#!/usr/bin/env bash
# Installs what is missing, builds every Brimo program and runs the window
# with the simulated I/O space driver, which needs no hardware and no
# privilege. The others are left in the build tree: build/src/io/brimo-io
# and build/src/bench/brimo-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DBRIMO_BUILD_TESTS=OFF >/dev/null
cmake --build build --target brimo brimo-io brimo_bench zkbrimo_simulated
LD_LIBRARY_PATH="$PWD/build/drivers/simulated" exec build/src/brimo
