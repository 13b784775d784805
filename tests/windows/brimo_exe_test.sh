#!/usr/bin/env bash
# brimo.exe under Wine in an X server: keys typed as a user types them,
# buttons pressed by their access keys, the boxes read back through the
# clipboard. First a zkbrimo.dll planted in the current directory must not be
# loaded; then the simulated driver beside the program serves a write and a
# read, on the machine that brimo-io.exe shares; then the recording one
# counts the clicks of held keys and of Alt with Shift or with keys that are
# no access key, and, made slow, the presses made while it works.
# Screenshots are kept in the output directory.
#
# usage: brimo_exe_test.sh <brimo.exe> <zkbrimo.dll to use> <zkbrimo.dll to plant> <output>
#                          <brimo-io.exe>
set -euo pipefail
exe=$(realpath "$1") driver=$(realpath "$2") planted=$(realpath "$3") output=$(realpath -m "$4")
brimo_io=$(realpath "$5")
mkdir -p "$output"
patience=100
start_tries=2
source "$(dirname "$0")/../e2e/window_helpers.sh"

program=$(mktemp -d)  # the program's directory
documents=$(mktemp -d)  # the current directory, with a planted library
trap 'wineserver -k 2>/dev/null; rm -rf "$program" "$documents"' EXIT
cp "$exe" "$program/brimo.exe"
cp "$planted" "$documents/zkbrimo.dll"
cd "$documents"

# Wine's own errors and warnings go to a log, which a start that shows no
# window names; exec keeps the process id the program's.
start_log=$output/wine.log
: >"$start_log"
run_wine() { WINEDEBUG=err+all,warn+all exec wine "$@" >>"$start_log" 2>&1; }
# One Wine server for every start. Left to itself, the server ends a few
# seconds after its last program, and a start made just then meets a server
# on its way out. A server left running is ended first: -p starts none
# while one runs.
wineserver -k 2>/dev/null || true
WINEDEBUG=err+all,warn+all wineserver -p >>"$start_log" 2>&1
driver_is_mapped() { grep -q "$1" "/proc/$brimo_pid/maps" 2>/dev/null; }

# Without a driver beside the program, a read fails with a message; the
# library in the current directory is not taken instead.
start_brimo run_wine "$program/brimo.exe"
xdotool key alt+r
if wait_for_message_box; then
  import -window root "$output/brimo-exe-no-driver.png"
  close_message_box
else
  fail "a read without a driver showed no message"
fi
if driver_is_mapped "$documents/zkbrimo.dll"; then
  fail "the zkbrimo.dll planted in the current directory was loaded"
fi
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"

cp "$driver" "$program/zkbrimo.dll"
start_brimo run_wine "$program/brimo.exe"
import -window "$window" "$output/brimo-exe-window.png"
expect_box alt+a '&H300'
expect_box alt+v '&H0'

# A byte written to the register bank at 300 hex reads back: the simulated
# driver beside the program serves it (the planted one reads 0).
set_box alt+v '&H5A'
xdotool key alt+w
set_box alt+v '0'
xdotool key alt+r
expect_box alt+v '&H5A'
driver_is_mapped "$program/zkbrimo.dll" || fail "the driver beside the program was not loaded"
# The window and brimo-io.exe share the user's one simulated PC: what one
# writes, the other reads.
cp "$brimo_io" "$program/brimo-io.exe"
shared=$(wine "$program/brimo-io.exe" read 0x300 2>>"$output/wine.log" | tr -d '\r')
[ "$shared" = '&H5A' ] || fail "brimo-io.exe read '$shared' at port 300, not the window's &H5A"
wine "$program/brimo-io.exe" write 0x300 0x5B 2>>"$output/wine.log" ||
  fail "brimo-io.exe could not write to the space the window uses"
xdotool key alt+r
expect_box alt+v '&H5B'
xdotool key alt+c
expect_box alt+a '768'
expect_box alt+v '91'

# A value that does not fit a byte: a message box, and the boxes stay.
set_box alt+v '256'
xdotool key alt+w
if wait_for_message_box; then
  import -window root "$output/brimo-exe-failure.png"
  close_message_box
else
  fail "no message box for a byte write of 256"
fi
expect_box alt+v '256'

# The About box: modal, the main window's access keys do nothing meanwhile;
# Enter and Esc close it.
for closing_key in Return Escape; do
  xdotool key alt+u
  wait_for_about || continue
  import -window root "$output/brimo-exe-about.png"
  focus_window "$window" && xdotool key alt+x
  sleep 1
  kill -0 "$brimo_pid" || fail "Alt+X ended the program while the About box was open"
  focus_window "$about" && xdotool key "$closing_key"
  wait_for_about_closed "$closing_key"
  focus_window "$window"
done

xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"

# A held key is one press, and Enter presses the focused button: the
# recording driver, beside the program now, logs every call.
cp "$planted" "$program/zkbrimo.dll"
calls=$program/calls.txt
: >"$calls"
export BRIMO_TEST_CALL_LOG="Z:${calls//\//\\}"
start_brimo run_wine "$program/brimo.exe"
xdotool keydown alt+w sleep 1.5 keyup alt+w
xdotool key --delay 50 alt+w alt+w
xdotool keydown Return sleep 1.5 keyup Return
# Alt let go before W: W repeats without Alt on the Write button it focused.
xdotool keydown alt+w sleep 0.2 keyup alt sleep 1.5 keyup w
sleep 1
[ "$(wc -l <"$calls")" -eq 5 ] ||
  fail "a held Alt+W, two presses, a held Enter and Alt+W let go Alt first made $(wc -l <"$calls") calls, not 5: $(cat "$calls")"
compared=$(wc -l <"$calls")

# Alt+Shift+W is Alt+W; Alt with a key that is no access key types nothing.
expect_alt_keys_type_nothing
exit_with_alt_x

# A driver that takes 3 seconds a call: the presses and the typing made
# meanwhile are dropped.
: >"$calls"
compared=0
export BRIMO_TEST_CALL_MILLISECONDS=3000
start_brimo run_wine "$program/brimo.exe"
expect_input_dropped_during_slow_call
exit_with_alt_x
finish "$output"
