# Helpers for tests that drive the real program in an X server with xdotool:
# keys typed as a user types them, boxes read back through the clipboard.
# Sourced; the caller sets -euo pipefail.

caption='Doredi - Zaru V/O Veda (VB)'
failures=0
# How long, in tenths of a second, to wait for the program to react; Wine
# reacts more slowly than a native program.
patience=${patience:-30}
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Gives a window the keyboard focus, waiting at most five seconds for it.
focus_window() {
  for _ in $(seq "$patience"); do
    xdotool windowfocus "$1" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "window $1 did not take the focus"
  return 1
}

# Starts the program (a command line) and focuses its main window; gives up
# after seven times the patience, or when the program ends first. Wine was
# seen, once in many starts on a busy machine, hanging before the program
# showed anything: with start_tries=2, such a start is ended and made again,
# and the log says so. With start_log, the messages name the program's own
# log, and a start that fails for good shows its end.
start_brimo() {
  local try
  window=""
  for try in $(seq "${start_tries:-1}"); do
    "$@" &
    brimo_pid=$!
    for _ in $(seq $((patience * 7))); do
      window=$(xdotool search --onlyvisible --name "^${caption//[()]/.}\$" 2>/dev/null | head -n 1 || true)
      [ -n "$window" ] && break
      kill -0 "$brimo_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$window" ] && break
    kill -0 "$brimo_pid" 2>/dev/null || break
    echo "start $try showed no window in $((patience * 7 / 10)) s: $*${start_log:+ (its log: $start_log)}" >&2
    kill -9 "$brimo_pid" 2>/dev/null || true
    wait "$brimo_pid" 2>/dev/null || true
  done
  if [ -z "$window" ]; then
    fail "the program showed no window: $*${start_log:+; the end of its log $start_log:}"
    [ -z "${start_log:-}" ] || tail -n 40 "$start_log" >&2
    finish "${output:-.}"
  fi
  focus_window "$window"
}

# Waits up to five seconds for the program to end; gives its exit status.
wait_for_exit() {
  for _ in $(seq "$patience"); do
    kill -0 "$brimo_pid" 2>/dev/null || { wait "$brimo_pid"; return $?; }
    sleep 0.1
  done
  kill "$brimo_pid"
  return 124
}

# Whether a window's outer frame stands in the middle of the 1024x768 screen,
# within a pixel. The frame is what the window manager says it put around
# the window (_NET_FRAME_EXTENTS: left, right, top, bottom), none without one.
expect_centred() {  # window, its name in the message
  local x y width height left=0 right=0 top=0 bottom=0 extents
  eval "$(xwininfo -id "$1" | sed -n -e 's/^ *Absolute upper-left X: *\(-*[0-9]*\)$/x=\1/p' \
    -e 's/^ *Absolute upper-left Y: *\(-*[0-9]*\)$/y=\1/p' -e 's/^ *Width: *\([0-9]*\)$/width=\1/p' \
    -e 's/^ *Height: *\([0-9]*\)$/height=\1/p')"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9, ]*\)$/\1/p' | tr -d ' ')
  [ -z "$extents" ] || IFS=, read -r left right top bottom <<<"$extents"
  local frame_x=$((x - left)) frame_y=$((y - top))
  local frame_width=$((width + left + right)) frame_height=$((height + top + bottom))
  local off_x=$((2 * frame_x + frame_width - 1024)) off_y=$((2 * frame_y + frame_height - 768))
  if [ "${off_x#-}" -gt 2 ] || [ "${off_y#-}" -gt 2 ]; then
    fail "$2's frame (${frame_width}x${frame_height} at $frame_x,$frame_y) is not centred on the screen"
  fi
}

visible_windows() { xdotool search --onlyvisible --name "^${caption//[()]/.}\$" | wc -l; }

# The text of the box that an access key focuses. The clipboard is emptied
# first, so that keys the window did not take read as nothing rather than
# as what was copied before.
box_text() {
  printf '' | xclip -selection clipboard >/dev/null 2>&1
  xdotool key "$1" key ctrl+a key ctrl+c
  sleep 0.1
  xclip -selection clipboard -o 2>/dev/null || true
}

set_box() {
  xdotool key "$1" key ctrl+a
  printf %s "$2" | xdotool type --delay 20 --file -
}

# Access keys click after a short animation, so the box is polled.
expect_box() {
  local key=$1 expected=$2 actual=""
  for _ in $(seq "$patience"); do
    actual=$(box_text "$key")
    [ "$actual" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "box of $key shows '$actual', expected '$expected'"
}

# Compares the calls that the recording driver logged in $calls since the
# last comparison with those on stdin. The Windows build ends its lines with
# CR LF.
compared=0
expect_calls() {
  local expected actual
  expected=$(cat)
  actual=$(tail -n +$((compared + 1)) "$calls" | tr -d '\r')
  compared=$(wc -l <"$calls")
  [ "$actual" = "$expected" ] ||
    fail "$1: the driver was called with [${actual//$'\n'/; }], not [${expected//$'\n'/; }]"
}

# Starts the program with the recording driver in $driver_directory, which
# logs its calls in $calls, emptied first; the arguments are more of its
# environment.
start_brimo_recording() {
  : >"$calls"
  compared=0
  start_brimo env LD_LIBRARY_PATH="$driver_directory" BRIMO_TEST_CALL_LOG="$calls" "$@" "$brimo"
}

# Alt+Shift+W is Alt+W, pressed in the value box, and Alt with a key that
# is no access key types nothing into the box that has the focus.
expect_alt_keys_type_nothing() {
  set_box alt+v '&HF'
  xdotool keydown shift key alt+w keyup shift
  expect_box alt+v '&HF'
  expect_calls "Alt+Shift+W in the value box" <<<'ZkPortWritePortUchar 300 F'
  set_box alt+v '1'
  xdotool key alt+e alt+shift+e alt+2 alt+shift+2 alt+comma
  expect_box alt+v '1'
  expect_calls "Alt with keys that are no access key" </dev/null
}

# With a driver that takes 3 seconds a call: Alt+W, then within a second
# Alt+W again, Alt+R, a digit typed into the value box and what the
# arguments do, if any: only the first Alt+W writes. Once the call is over,
# the window takes input again.
expect_input_dropped_during_slow_call() {
  set_box alt+v '&H57'
  xdotool key alt+w
  sleep 0.4
  xdotool key alt+w
  sleep 0.4
  xdotool key alt+r key alt+v type 9
  if [ $# -gt 0 ]; then sleep 0.4; "$@"; fi
  expect_box alt+v '&H57'
  expect_calls "presses during a call of 3 s" <<<'ZkPortWritePortUchar 300 57'
  xdotool key alt+w
  expect_box alt+v '&H57'
  expect_calls "Alt+W after the slow call" <<<'ZkPortWritePortUchar 300 57'
}

# Exit ends the program, with status 0.
exit_with_alt_x() {
  xdotool key alt+x
  local status=0
  wait_for_exit || status=$?
  [ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"
}

driver_is_loaded() { grep -q 'libzkbrimo\.so' "/proc/$brimo_pid/maps"; }

# Waits for a message box over the main window; sets message_box.
wait_for_message_box() {
  for _ in $(seq "$patience"); do
    if [ "$(visible_windows)" -ge 2 ]; then
      message_box=$(xdotool search --onlyvisible --name "^${caption//[()]/.}\$" |
        grep -v "^$window\$" | head -n 1 || true)
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The message box's text, which Ctrl+C copies.
message_box_text() {
  focus_window "$message_box"
  xdotool key ctrl+c
  sleep 0.1
  xclip -selection clipboard -o 2>/dev/null || true
}

# Closes the message box with Enter and gives the main window the focus.
close_message_box() {
  focus_window "$message_box"
  xdotool key Return
  for _ in $(seq "$patience"); do [ "$(visible_windows)" -eq 1 ] && break; sleep 0.1; done
  [ "$(visible_windows)" -eq 1 ] || fail "the message box $message_box did not close on Enter" \
    "(focus on $(xdotool getwindowfocus 2>/dev/null || echo none))"
  focus_window "$window"
}

about_window() { xdotool search --onlyvisible --name '^About Brimo$' 2>/dev/null | head -n 1 || true; }

# Waits for the About box to open; sets about.
wait_for_about() {
  for _ in $(seq "$patience"); do
    about=$(about_window)
    [ -n "$about" ] && return 0
    sleep 0.1
  done
  fail "Alt+U opened no About box"
  return 1
}

# Waits for the About box to close after the named action.
wait_for_about_closed() {
  for _ in $(seq "$patience"); do [ -z "$(about_window)" ] && return 0; sleep 0.1; done
  fail "the About box did not close with $1"
}

# A runtime directory of the test's own under $output, never the user's,
# for the simulated I/O space.
use_private_runtime() {
  runtime=$output/runtime
  rm -rf "$runtime"
  mkdir -m 700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
}

# Starts a bench window; sets started_pid, and bench_window to it.
start_bench() {  # <title> <command...>
  local title=$1
  shift
  "$@" &
  started_pid=$!
  bench_window=""
  for _ in $(seq $((patience * 7))); do
    bench_window=$(xdotool search --onlyvisible --name "^${title//[()]/.}\$" 2>/dev/null |
      head -n 1 || true)
    [ -n "$bench_window" ] && return 0
    kill -0 "$started_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no bench window titled '$title'"
  finish "$output"
}

# Ends the test: the number of failed checks decides.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed; screenshots in $1" >&2
    exit 1
  fi
  echo "all checks passed; screenshots in $1"
}
