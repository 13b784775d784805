#!/usr/bin/env bash
# Keys as a hurried user presses them, sent with no pause between them: an
# access key acts at once, on the texts the boxes show at that moment, once
# a press, in order; a held key is one press; nothing runs behind a message
# box or the About box. The recording driver logs every call the program
# makes.
#
# usage: keystroke_races_test.sh <brimo> <recording driver directory> <output directory>
set -euo pipefail
brimo=$1 driver_directory=$2 output=$3
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

calls=$output/keystroke-race-calls.txt
: >"$calls"
start_brimo env LD_LIBRARY_PATH="$driver_directory" BRIMO_TEST_CALL_LOG="$calls" "$brimo"

# Alt+W, then at once a new address typed over the old one: the write goes
# to the port the box showed when Alt+W was pressed.
set_box alt+v '&H55'
xdotool key alt+w key alt+a key ctrl+a type '&H378'
expect_box alt+a '&H378'
expect_calls "Alt+W, then a new address" <<<'ZkPortWritePortUchar 300 55'

# Alt+R, a new value typed at once, Alt+W: the typed value is written, not
# the one read.
set_box alt+a '&H300'
xdotool key alt+r key alt+v key ctrl+a type '&H77'
xdotool key alt+w
expect_box alt+v '&H77'
expect_calls "Alt+R, a new value, Alt+W" <<'CALLS'
ZkPortReadPortUchar 300 0
ZkPortWritePortUchar 300 77
CALLS

# Widths and formats changed between writes, as fast as keys go: every
# write has the width and the texts of its moment.
xdotool key --delay 0 alt+w alt+o alt+w alt+d alt+w alt+c alt+b alt+w alt+h
expect_box alt+a '&H300'
expect_box alt+v '&H77'
expect_calls "writes between width and format keys" <<'CALLS'
ZkPortWritePortUchar 300 77
ZkPortWritePortUshort 300 77
ZkPortWritePortUlong 300 77
ZkPortWritePortUchar 300 77
CALLS

# Twenty quick presses are twenty writes.
xdotool key --delay 40 $(printf 'alt+w %.0s' $(seq 20))
expect_box alt+v '&H77'
expect_calls "twenty presses of Alt+W" < <(for _ in $(seq 20); do echo 'ZkPortWritePortUchar 300 77'; done)

# A held key is one press: the X server repeats it (a held 5 types many),
# but a held access key, Space or Enter on a focused button clicks once.
# Presses as fast as keys go are each a click.
set_box alt+v ''
xdotool keydown 5 sleep 1.5 keyup 5
repeated=$(box_text alt+v)
[ "${#repeated}" -gt 5 ] || fail "a held key typed '$repeated': the X server repeats no held key"
set_box alt+v '&H77'
xdotool keydown alt+w sleep 1.5 keyup alt+w
xdotool key alt+w
xdotool keydown space sleep 1.5 keyup space
xdotool keydown Return sleep 1.5 keyup Return
xdotool key KP_Enter
xdotool keydown alt key --delay 0 w w w w w keyup alt
expect_box alt+v '&H77'
expect_calls "held keys, Space, Enter and fast presses" < <(for _ in $(seq 10); do echo 'ZkPortWritePortUchar 300 77'; done)

# A refused write opens one message; About, Read and Write pressed right
# behind it do nothing, neither while it is open nor once it is closed.
set_box alt+v '256'
xdotool key alt+w key alt+u key alt+r key alt+w
if wait_for_message_box; then
  sleep 0.5
  [ "$(visible_windows)" -eq 2 ] || fail "keys behind a failure opened $(visible_windows) windows"
  [ -z "$(about_window)" ] || fail "Alt+U behind a failure opened the About box"
  close_message_box
else
  fail "no message box for a byte write of 256"
fi
sleep 0.5
[ "$(visible_windows)" -eq 1 ] || fail "a second message box opened after the first closed"
[ -z "$(about_window)" ] || fail "the About box opened after the message box closed"
expect_box alt+v '256'
expect_calls "keys behind a failure message" </dev/null

# A press and its release that reach a busy program together: the press
# opens a message box, which blocks the window the release goes to. The next
# press of that key is a press, not a repeat of a key still held.
set_box alt+a '0x378'
set_box alt+v '&H55'
kill -STOP "$brimo_pid"
xdotool key alt+w
sleep 0.3
kill -CONT "$brimo_pid"
if wait_for_message_box; then close_message_box; else fail "no message box for 0x378"; fi
set_box alt+a '&H378'
xdotool key alt+w
expect_box alt+a '&H378'
expect_calls "Alt+W after a box opened by a press and release of a busy moment" \
  <<<'ZkPortWritePortUchar 378 55'

# Read, Write and Exit pressed right behind Alt+U do nothing.
set_box alt+v '1'
xdotool key alt+u key alt+r key alt+w key alt+x
if wait_for_about; then
  sleep 0.5
  kill -0 "$brimo_pid" || fail "Alt+X behind Alt+U ended the program"
  focus_window "$about" && xdotool key Escape
  wait_for_about_closed Esc
  focus_window "$window"
fi
expect_box alt+v '1'
expect_calls "keys behind the About box" </dev/null

xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"
finish "$output"
