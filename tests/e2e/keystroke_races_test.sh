#!/usr/bin/env bash
# Keys as a hurried user presses them, sent with no pause between them: an
# access key acts at once, on the texts the boxes show at that moment, once
# a press, in order; a held key is one press, also while the program is
# stalled; Alt with Shift or with a key that is no access key types
# nothing, AltGr still types; nothing runs behind a message box or the
# About box, and a held Enter leaves a message open; text read only in part
# is refused; presses made while a slow driver works are dropped. The
# recording driver logs every call the program makes; a last run makes it
# take 3 seconds a call.
#
# usage: keystroke_races_test.sh <brimo> <recording driver directory> <output directory>
set -euo pipefail
brimo=$1 driver_directory=$2 output=$3
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

calls=$output/keystroke-race-calls.txt
start_brimo_recording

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
# but a held access key, Space or Enter on a focused button clicks once,
# also when Alt is let go before the letter.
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
# Alt let go before W: W repeats without Alt on the Write button it focused.
xdotool keydown alt+w sleep 0.2 keyup alt sleep 1.5 keyup w
expect_box alt+v '&H77'
expect_calls "held keys, Space, Enter and fast presses" < <(for _ in $(seq 11); do echo 'ZkPortWritePortUchar 300 77'; done)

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

# A held access key through a stall: the X server queues a hundred repeats
# of Alt+W while the program is stopped for 5 seconds, as a busy machine or
# a debugger stops it.
set_box alt+a '&H300'
set_box alt+v '&H55'
xdotool keydown alt+w
kill -STOP "$brimo_pid"
sleep 5
kill -CONT "$brimo_pid"
xdotool keyup alt+w
expect_box alt+v '&H55'
expect_calls "Alt+W held through a stall of 5 s" <<<'ZkPortWritePortUchar 300 55'

# Shift still held from typing: Alt+Shift+W is Alt+W. Alt with a key that
# is no access key (a slip of the finger) types nothing.
expect_alt_keys_type_nothing

# AltGr is no Alt: it types the characters that layouts put on it.
for case in 'de q @' 'fr agrave @' 'pl a ą'; do
  read -r layout key typed <<<"$case"
  setxkbmap "$layout"
  set_box alt+v '1'
  xdotool keydown ISO_Level3_Shift key "$key" keyup ISO_Level3_Shift
  expect_box alt+v "1$typed"
  setxkbmap us
done

# Enter held on the Write button: the first press writes and fails, and the
# message stays open through the repeats that follow.
set_box alt+v '256'
xdotool key alt+w
if wait_for_message_box; then close_message_box; else fail "no message box for 256"; fi
xdotool keydown Return sleep 1.5 keyup Return
if wait_for_message_box; then
  sleep 0.5
  [ "$(visible_windows)" -eq 2 ] || fail "a held Enter closed the message that it opened"
  close_message_box
else
  fail "no message was open after Enter was held on Write for 256"
fi
expect_calls "Enter held on a refused write" </dev/null

# Text that the number rules read only in part is refused, with where
# reading stops and what to type, and no driver call: the access would go
# elsewhere than the text shows. Each case: the box, its text, the button,
# the message.
refused=(
  "alt+a|3F8|alt+w|The address \"3F8\" is read only in part: reading stops at character 2,"\
" \"F\", so it would read as 3. To mean the number you wrote, type &H3F8 instead; nothing was"\
" written."
  "alt+a|378h|alt+r|The address \"378h\" is read only in part: reading stops at character 4,"\
" \"h\", so it would read as 378. To mean the number you wrote, type &H378 instead; the Value"\
" box was left as it was."
  "alt+v|FF|alt+w|The value \"FF\" is read only in part: reading stops at character 1, \"F\","\
" so it would read as 0. To mean the number you wrote, type &HFF instead; nothing was written."
  "alt+v|1,024|alt+w|The value \"1,024\" is read only in part: reading stops at character 2,"\
" \",\", so it would read as 1. To mean the number you wrote, type 1024 instead; nothing was"\
" written."
)
for case in "${refused[@]}"; do
  IFS='|' read -r box text button message <<<"$case"
  set_box alt+a '&H300'
  set_box alt+v '&H1'
  set_box "$box" "$text"
  xdotool key "$button"
  if wait_for_message_box; then
    shown=$(message_box_text)
    [ "$shown" = "$message" ] || fail "$text: the message said '$shown'"
    close_message_box
  else
    fail "$text: no message"
  fi
  expect_box "$box" "$text"
done
expect_calls "text read only in part" </dev/null

exit_with_alt_x

# A driver that takes 3 seconds a call: the presses and the click made
# meanwhile are dropped, and so is what was typed.
start_brimo_recording BRIMO_TEST_CALL_MILLISECONDS=3000
click_write() { xdotool mousemove --window "$window" 112 140 click 1; }
expect_input_dropped_during_slow_call click_write
exit_with_alt_x
finish "$output"
