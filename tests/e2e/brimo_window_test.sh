#!/usr/bin/env bash
# The real program in a real X server: keys typed as a user types them,
# buttons pressed by their access keys, the boxes read back through the
# clipboard. Screenshots are kept in the output directory.
#
# usage: brimo_window_test.sh <brimo> <driver directory> <close_window> <output directory>
set -euo pipefail
brimo=$1 driver_directory=$2 close_window=$3 output=$4
mkdir -p "$output"

source "$(dirname "$0")/window_helpers.sh"

start_brimo env LD_LIBRARY_PATH="$driver_directory" "$brimo"
expect_centred "$window" "the main window"
import -window "$window" "$output/brimo-window.png"
expect_box alt+a '&H300'
expect_box alt+v '&H0'
# The driver library is bound by the first access, not at start-up.
if driver_is_loaded; then fail "the driver library was loaded at start-up"; fi

# A byte written to the register bank at 300 hex reads back.
set_box alt+v '&H5A'
xdotool key alt+w
sleep 0.3
set_box alt+v '0'
xdotool key alt+r
expect_box alt+v '&H5A'
expect_box alt+a '&H300'
driver_is_loaded || fail "the driver library is not loaded after a write and a read"

# Dec, then a double word written as -1 reads back as -1 and shows as hex.
xdotool key alt+c
expect_box alt+a '768'
expect_box alt+v '90'
xdotool key alt+d
set_box alt+v '-1'
xdotool key alt+w
sleep 0.3
set_box alt+v '0'
xdotool key alt+r
expect_box alt+v '-1'
xdotool key alt+h
expect_box alt+v '&HFFFFFFFF'
expect_box alt+a '&H300'

# An address typed in decimal while Hex is selected still means that port:
# 888 is the parallel port's data latch.
xdotool key alt+b
set_box alt+a '888'
set_box alt+v '&HC3'
xdotool key alt+w
sleep 0.3
xdotool key alt+r
expect_box alt+v '&HC3'
expect_box alt+a '888'

# A value that does not fit a byte: a message box, and the boxes stay.
set_box alt+v '256'
xdotool key alt+w
if wait_for_message_box; then
  import -window root "$output/brimo-failure.png"
  message=$(message_box_text)
  close_message_box
  [[ "$message" == *'The value "256" does not fit a byte write (-256 to 255); nothing was written.'* ]] ||
    fail "the message box said: $message"
else
  fail "no message box for a byte write of 256"
fi
expect_box alt+v '256'
expect_box alt+a '888'

# About: Alt+U opens it modally and centred on the screen, on every showing;
# the main window ignores its access keys meanwhile; Enter, Esc and OK close
# it.
set_box alt+a '&H378'
xdotool key alt+u
if wait_for_about; then
  import -window "$about" "$output/brimo-about.png"
  expect_centred "$about" "the About box"
  # A window manager may keep the focus on the box; the keys go wherever
  # it is.
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key alt+c key alt+x
  sleep 0.5
  kill -0 "$brimo_pid" || fail "Alt+X ended the program while the About box was open"
  xdotool windowmove "$about" 20 20
  focus_window "$about" && xdotool key Return
  wait_for_about_closed Enter
fi
focus_window "$window"
expect_box alt+a '&H378'
xdotool key alt+u
if wait_for_about; then
  expect_centred "$about" "the About box"
  focus_window "$about" && xdotool key Escape
  wait_for_about_closed Esc
fi
focus_window "$window" && xdotool key alt+u
if wait_for_about; then
  expect_centred "$about" "the About box"
  # OK stands at 4440, 360, 972, 372 twips: its middle is 328, 36 pixels in.
  xdotool mousemove --window "$about" 328 36 click 1
  wait_for_about_closed OK
fi
focus_window "$window"

# Exit ends the program.
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"

# So does closing the window through its title bar.
start_brimo env LD_LIBRARY_PATH="$driver_directory" "$brimo"
"$close_window" "$window"
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "closing the window: the program ended with status $status"

finish "$output"
