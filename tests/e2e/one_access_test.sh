#!/usr/bin/env bash
# One press is one access of exactly the text shown, whatever the keys and
# the machine do: an access key held while the program stalls, Shift or a
# slip of the finger held with Alt, Enter held on a button whose access
# fails, text that the number rules read only in part, and presses made
# while a slow driver works. The recording driver logs every call; a second
# run makes it take 3 seconds a call.
#
# usage: one_access_test.sh <brimo> <recording driver directory> <output directory>
set -euo pipefail
brimo=$1 driver_directory=$2 output=$3
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

calls=$output/one-access-calls.txt
: >"$calls"
start_brimo env LD_LIBRARY_PATH="$driver_directory" BRIMO_TEST_CALL_LOG="$calls" "$brimo"

# A held access key through a stall: the X server queues a hundred repeats
# of Alt+W while the program is stopped for 5 seconds, as a busy machine or
# a debugger stops it.
set_box alt+v '&H55'
xdotool keydown alt+w
kill -STOP "$brimo_pid"
sleep 5
kill -CONT "$brimo_pid"
xdotool keyup alt+w
expect_box alt+v '&H55'
expect_calls "Alt+W held through a stall of 5 s" <<<'ZkPortWritePortUchar 300 55'

# Shift still held from typing: Alt+Shift+W is Alt+W, pressed in a box, and
# types nothing into it.
set_box alt+v '&HF'
xdotool keydown shift key alt+w keyup shift
expect_box alt+v '&HF'
expect_calls "Alt+Shift+W in the value box" <<<'ZkPortWritePortUchar 300 F'

# Alt with a key that is no access key does nothing, with or without Shift.
for keys in alt+e alt+shift+e alt+2 alt+shift+2 alt+comma; do
  set_box alt+v '1'
  xdotool key "$keys"
  expect_box alt+v '1'
done
expect_calls "Alt with keys that are no access key" </dev/null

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
  "alt+a|3F8|alt+w|The address \"3F8\" is read only in part: reading stops at character 2, \"F\", so it would read as 3. To mean the number you wrote, type &H3F8 instead; nothing was written."
  "alt+a|378h|alt+r|The address \"378h\" is read only in part: reading stops at character 4, \"h\", so it would read as 378. To mean the number you wrote, type &H378 instead; the Value box was left as it was."
  "alt+v|FF|alt+w|The value \"FF\" is read only in part: reading stops at character 1, \"F\", so it would read as 0. To mean the number you wrote, type &HFF instead; nothing was written."
  "alt+v|1,024|alt+w|The value \"1,024\" is read only in part: reading stops at character 2, \",\", so it would read as 1. To mean the number you wrote, type 1024 instead; nothing was written."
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

xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"

# A driver that takes 3 seconds a call: the presses and the click made
# meanwhile are dropped, and the boxes keep what was typed into them then.
# Once the call is over, the window takes input again.
: >"$calls"
compared=0
start_brimo env LD_LIBRARY_PATH="$driver_directory" BRIMO_TEST_CALL_LOG="$calls" \
  BRIMO_TEST_CALL_MILLISECONDS=3000 "$brimo"
set_box alt+v '&H57'
xdotool key alt+w
sleep 0.4
xdotool key alt+w
sleep 0.4
xdotool key alt+r key alt+v type 9
sleep 0.4
xdotool mousemove --window "$window" 112 140 click 1  # the Write button
expect_box alt+v '&H57'
expect_calls "presses and a click during a call of 3 s" <<<'ZkPortWritePortUchar 300 57'
xdotool key alt+w
expect_box alt+v '&H57'
expect_calls "Alt+W after the slow call" <<<'ZkPortWritePortUchar 300 57'

xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"
finish "$output"
