#!/usr/bin/env bash
# Runs the test suite once more with everything built with AddressSanitizer
# and UndefinedBehaviorSanitizer; any report fails. Run scripts/test.sh first:
# it installs what the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -G Ninja -DBRIMO_SANITIZE=ON -DBRIMO_WARNINGS_AS_ERRORS=ON \
  -DBRIMO_BUILD_TESTS=ON >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# Two tests stay out: the package test builds a package of its own,
# unsanitized, for its throwaway Debian root; and in the port hardware test
# the program finds its driver through its RUNPATH, which ASan's dlopen
# interceptor hides (it makes itself the caller whose RUNPATH the loader
# reads).
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -E 'debian_package|hardware_qemu'
