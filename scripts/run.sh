#!/usr/bin/env bash
# Installs what is missing, builds Brimo and runs it with the simulated I/O
# space driver, which needs no hardware and no privilege. The bench window,
# build/src/bench/brimo-bench, is built too.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DBRIMO_BUILD_TESTS=OFF >/dev/null
cmake --build build --target brimo zkbrimo_simulated brimo_bench
LD_LIBRARY_PATH="$PWD/build/drivers/simulated" exec build/src/brimo
