#!/usr/bin/env bash
# A library planted in the current directory is never loaded: neither a
# libzkbrimo.so there, which the program would bind on the first Read, nor
# one named like a Qt library, which would be loaded at start-up. The
# program runs without LD_LIBRARY_PATH, from a directory that holds them.
#
# usage: planted_library_test.sh <brimo> <planted library> <output directory>
set -euo pipefail
brimo=$(realpath "$1") planted=$(realpath "$2") output=$(realpath -m "$3")
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

documents=$output/planted-library
rm -rf "$documents" && mkdir -p "$documents"
for name in libzkbrimo.so libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6; do
  cp "$planted" "$documents/$name"
done
cd "$documents"

start_brimo env -u LD_LIBRARY_PATH "$brimo"
xdotool key alt+r
if wait_for_message_box; then
  echo "the program said: $(message_box_text)"
  close_message_box
fi
if grep -q "$documents" "/proc/$brimo_pid/maps"; then
  fail "a library from the current directory was loaded: $(grep "$documents" "/proc/$brimo_pid/maps" | head -n 1)"
fi
[ ! -e planted-library-ran ] || fail "a library planted in the current directory ran its code"
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"
finish "$output"
