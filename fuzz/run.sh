#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan, and runs
# each for a bounded time from the corpus kept in the tree. Any crash, any
# sanitizer report and any broken property fails.
# usage: fuzz/run.sh [seconds per target, default 60] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(number_text write_port port_helper helper_batch script)
source scripts/packages.sh
install_missing_packages cmake ninja-build clang libclang-rt-14-dev

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIMO_BUILD_GUI=OFF -DBRIMO_BUILD_TESTS=OFF -DBRIMO_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzzer}"

mkdir -p build-fuzz/artifacts
for target in "${targets[@]}"; do
  found=$(mktemp -d)
  log=build-fuzz/$target.log
  echo "fuzzing ${target} for ${seconds} s"
  status=0
  build-fuzz/fuzz/${target}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/${target}- "$found" "fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  rm -rf "$found"
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|.*ERROR)' "$log" || true
  [ "$status" -eq 0 ] || { echo "FAIL: $target fuzzer found a fault (status $status); see $log" >&2; exit 1; }
done
echo "no fuzz target found a fault"
