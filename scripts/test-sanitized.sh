#!/usr/bin/env bash
# Runs the test suite once more with everything built with AddressSanitizer
# and UndefinedBehaviorSanitizer; any report fails. Run scripts/test.sh first:
# it installs what the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -G Ninja -DBRIMO_SANITIZE=ON -DBRIMO_WARNINGS_AS_ERRORS=ON \
  -DBRIMO_BUILD_TESTS=ON >/dev/null
cmake --build build-asan
# GCC 12's sanitizer run-time takes a dynamic TLS block (the driver's
# thread_local failure record: brimo-io and the window load the driver with
# dlopen) that malloc happens to place 16 bytes into a page for a block of
# glibc before 2.25 with a header in front, and reads ASan's own chunk header
# as its start and size. The leak check at exit then scans that range, and
# its tracer dies of SIGSEGV ("Tracer caught signal 11"). glibc's blocks are
# ordinary heap blocks, found through the thread's DTV without the
# interceptor.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# Some tests stay out. The package test builds a package of its own,
# unsanitized, for its throwaway Debian root. In the port hardware test the
# program finds its driver through its RUNPATH, which ASan's dlopen
# interceptor hides (it makes itself the caller whose RUNPATH the loader
# reads). The slow end-to-end stages that prove no more built this way run
# once, in scripts/test.sh: the installation into a Debian root, Enter
# pressed in rounds on a loaded machine, and the keystroke races without a
# window manager, which run here with one.
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" \
  -E '^(debian_package|hardware_qemu|system_install|message_box_enter_e2e_openbox|keystroke_races_e2e)$'
