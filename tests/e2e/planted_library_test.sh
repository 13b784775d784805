#!/usr/bin/env bash
# A library planted in the current directory is never loaded: neither a
# libzkbrimo.so there, which the program would bind on the first Read, nor
# one named like a Qt library, which would be loaded at start-up. The
# program runs without LD_LIBRARY_PATH, from a directory that holds them;
# then with an LD_LIBRARY_PATH that ends in an empty entry, as
# `export LD_LIBRARY_PATH=/x:$LD_LIBRARY_PATH` leaves it when it was unset,
# which the loader reads as the current directory, from a directory that
# holds a libzkbrimo.so, and from one where libzkbrimo.so is a FIFO, which
# would hold the program for good: Read fails with a message and Exit ends
# the program.
#
# usage: planted_library_test.sh <brimo> <planted library> <output directory>
set -euo pipefail
brimo=$(realpath "$1") planted=$(realpath "$2") output=$(realpath -m "$3")
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

# Reads, then exits; nothing from the current directory may be loaded.
read_and_exit() {  # <what> <command>...
  local what=$1 status=0
  shift
  start_brimo "$@"
  xdotool key alt+r
  if wait_for_message_box; then
    echo "$what: the program said: $(message_box_text)"
    close_message_box
  fi
  if grep -q "$PWD" "/proc/$brimo_pid/maps"; then
    fail "$what: a library from the current directory was loaded: $(grep "$PWD" "/proc/$brimo_pid/maps" | head -n 1)"
  fi
  [ ! -e planted-library-ran ] || fail "$what: a library planted in the current directory ran its code"
  xdotool key alt+x
  wait_for_exit || status=$?
  [ "$status" -eq 0 ] || fail "$what: Exit: the program ended with status $status"
}

documents=$output/planted-library
rm -rf "$documents" && mkdir -p "$documents"
for name in libzkbrimo.so libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6; do
  cp "$planted" "$documents/$name"
done
cd "$documents"
read_and_exit "no LD_LIBRARY_PATH" env -u LD_LIBRARY_PATH "$brimo"

# With an empty entry the loader itself takes the program's own libraries
# from the current directory; only the driver's search is Brimo's to keep.
cd "$output" && rm -rf "$documents" && mkdir -p "$documents" && cd "$documents"
cp "$planted" libzkbrimo.so
read_and_exit "a trailing empty LD_LIBRARY_PATH entry" \
  env LD_LIBRARY_PATH=/nonexistent/vendor/lib: "$brimo"

cd "$output" && rm -rf "$documents" && mkdir -p "$documents" && cd "$documents"
mkfifo libzkbrimo.so
read_and_exit "a FIFO through an empty LD_LIBRARY_PATH entry" env LD_LIBRARY_PATH=: "$brimo"
finish "$output"
