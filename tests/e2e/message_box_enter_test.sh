#!/usr/bin/env bash
# Enter as a person presses it on a busy machine, under a window manager that
# moves the keyboard to each new message box: Enter on the Write button
# opens the refusal of a byte write of 256, and a second Enter, pressed
# 0.3 to 0.8 s after the first, closes it. Each press is held 0.1 to 0.2 s,
# so that the first is often let go only once the box has the keyboard.
# Every other round, the keyboard is held elsewhere while the first Enter
# comes up, as a window manager may hold it while it moves the focus: that
# release never reaches the program. No press may be lost, in any round.
#
# usage: message_box_enter_test.sh <brimo> <recording driver directory> <grab_keyboard>
#                                  <output directory>
set -euo pipefail
brimo=$1 driver_directory=$2 grab_keyboard=$3 output=$4
mkdir -p "$output"
source "$(dirname "$0")/window_helpers.sh"

# A loaded machine: two processes that never sleep, beside the program.
load=()
end_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true; }
trap end_load EXIT
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  load+=($!)
done

calls=$output/message-box-enter-calls.txt
start_brimo_recording
set_box alt+v '256'
# Alt+W focuses the Write button, which keeps the focus while boxes open
# and close over it.
xdotool key alt+w
if wait_for_message_box; then close_message_box; else fail "no message box for 256"; fi

seconds() { printf '0.%03d' "$(($1 + RANDOM % ($2 - $1 + 1)))"; }  # from, to: milliseconds
rounds=50
lost=0
for round in $(seq "$rounds"); do
  first_down=$(seconds 100 200) second_down=$(seconds 100 200) gap=$(seconds 300 800)
  between=$(awk -v gap="$gap" -v down="$first_down" 'BEGIN { printf "%.3f", gap - down }')
  if [ $((round % 2)) -eq 1 ]; then
    xdotool keydown Return sleep "$first_down" keyup Return sleep "$between" \
      keydown Return sleep "$second_down" keyup Return
    spacing="$gap s apart"
  else
    xdotool keydown Return
    "$grab_keyboard" 300 | { read -r _ && xdotool sleep "$first_down" keyup Return; }
    spacing="0.05 s after a grab of 0.3 s"
    xdotool sleep 0.05 keydown Return sleep "$second_down" keyup Return
  fi
  for _ in $(seq "$patience"); do [ "$(visible_windows)" -eq 1 ] && break; sleep 0.1; done
  if [ "$(visible_windows)" -ne 1 ]; then
    lost=$((lost + 1))
    echo "round $round: a press was lost (held $first_down s, then $second_down s, $spacing)" >&2
    wait_for_message_box && focus_window "$message_box" && xdotool key Escape
    for _ in $(seq "$patience"); do [ "$(visible_windows)" -eq 1 ] && break; sleep 0.1; done
    focus_window "$window"
  fi
done
[ "$lost" -eq 0 ] || fail "$lost of $rounds rounds of two Enters lost a press"
expect_calls "Enter on a refused write, $rounds times" </dev/null
end_load
exit_with_alt_x
finish "$output"
