#!/usr/bin/env bash
# A program stopped while it holds the shared simulated I/O space (Ctrl+Z,
# a debugger, SIGSTOP): brimo-io's access gives up after a bounded wait and
# names it; the bench window says it is paused and keeps answering its keys;
# once the holder is gone, both go on with the machine as it was.
#
# usage: bench_paused_test.sh <brimo-bench> <brimo-io> <simulated driver directory>
#                             <hold_space> <read_bench_screen> <output directory>
set -euo pipefail
bench=$1 brimo_io=$2 driver_directory=$3 hold_space=$4 read_screen=$5 output=$6
mkdir -p "$output"
output=$(realpath "$output")
source "$(dirname "$0")/window_helpers.sh"

use_private_runtime
io() { LD_LIBRARY_PATH=$driver_directory "$brimo_io" "$@"; }

bench_pid="" holder=""
cleanup() { for pid in $bench_pid $holder; do kill -KILL "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

io write 0x80 0x42 || fail "brimo-io could not write to a fresh space"
start_bench "Brimo Bench" "$bench"
bench_pid=$started_pid

"$hold_space" &
holder=$!
for _ in $(seq "$patience"); do
  [ "$(ps -o stat= -p "$holder" | cut -c1)" = T ] && break
  sleep 0.1
done
[ "$(ps -o stat= -p "$holder" | cut -c1)" = T ] || fail "the holder did not stop"

status=0
said=$(io write 0x80 0x43 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "brimo-io's write while a stopped program held the space: exit $status"
case $said in
  *"held by hold_space (pid $holder), which is stopped"*"kill -CONT $holder"*"brimo-io sim reset"*) ;;
  *) fail "brimo-io said: $said" ;;
esac

# Typed in its terminal meanwhile: the bench does not wait on the holder,
# says it is paused, and still answers: Alt+X ends it.
focus_window "$bench_window"
xdotool key alt+t key y
sleep 0.5
xdotool windowraise "$bench_window"
import -window "$bench_window" "$output/bench-paused.png"
kill -0 "$bench_pid" 2>/dev/null || fail "the bench ended while a stopped program held the space"
focus_window "$bench_window"
xdotool key alt+x
for _ in $(seq "$patience"); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$bench_pid" 2>/dev/null; then fail "Exit did not end the bench while the space was held"; fi
bench_pid=""

# The holder ends: the space is taken over, as it was, by brimo-io and a
# bench started again.
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
holder=""
io write 0x80 0x44 || fail "brimo-io could not write once the holder was gone"
start_bench "Brimo Bench" "$bench"
bench_pid=$started_pid
shown=""
for _ in $(seq "$patience"); do
  xdotool windowraise "$bench_window"
  import -window "$bench_window" "$output/bench-freed.png"
  shown=$("$read_screen" "$output/bench-freed.png")
  [ "$(sed -n 2p <<<"$shown")" = "post 44" ] && break
  sleep 0.1
done
[ "$(sed -n 2p <<<"$shown")" = "post 44" ] || fail "once the holder was gone the bench showed: $shown"
kill "$bench_pid"
bench_pid=""
finish "$output"
