#!/usr/bin/env bash
# Runs a command against a private X server of its own (1024x768, 24 bits),
# so that tests with real windows run on machines without a display and in
# parallel with each other. With --openbox, a window manager frames the
# windows, as on every desktop.
#
# usage: with_xvfb.sh [--openbox] <command> [argument...]
set -euo pipefail

window_manager=""
if [ "${1:-}" = --openbox ]; then
  window_manager=openbox
  shift
fi

display_file=$(mktemp)
# A runtime directory of its own, never the user's: the simulated I/O space
# that the programs share lives there.
runtime_directory=$(mktemp -d)
# -noreset: a server resets itself when its last client leaves, and
# refuses the clients that come meanwhile, such as a program started again
# right after its first run ended.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb=$!
manager=""
cleanup() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$display_file"
  rm -rf "$runtime_directory"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$display_file" ] || { echo "Xvfb gave no display number" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$display_file")"
export QT_QPA_PLATFORM=xcb
# A server that had given its number was once seen refusing the program
# that came at once, on a busy machine: the command starts once it answers.
for _ in $(seq 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.05
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer" >&2; exit 1; }
export XDG_RUNTIME_DIR=$runtime_directory

# Starts the window manager and waits until it manages the screen, which it
# shows by naming itself on the root window. On a busy machine it was once
# seen failing to open a display that had just said it was ready; it is
# given three tries.
start_window_manager() {
  local log=$XDG_RUNTIME_DIR/$window_manager.log
  # A configuration of its own, so that no user's settings change the frames.
  XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config "$window_manager" --sm-disable >"$log" 2>&1 &
  manager=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$manager" 2>/dev/null || { manager=""; return 1; }
    sleep 0.05
  done
  kill "$manager" 2>/dev/null || true
  manager=""
  return 1
}
if [ -n "$window_manager" ]; then
  for _ in 1 2 3; do
    start_window_manager && break
    sleep 0.2
  done
  [ -n "$manager" ] || {
    echo "$window_manager did not take the screen: $(cat "$XDG_RUNTIME_DIR/$window_manager.log")" >&2
    exit 1
  }
fi
"$@"
