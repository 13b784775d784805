#!/usr/bin/env bash
# The bench window shows, live, what other processes do to the shared
# simulated I/O space: the main window's writes typed with its keys, and a
# separate process's writes through the driver. Each stage is read back from
# a screenshot of the bench (lamps, POST digits, terminal text). What is
# typed in the bench's terminal reaches the UART of another process; the
# access list is copied as text; the bench costs no CPU while nothing
# happens; without XDG_RUNTIME_DIR it says its machine is private.
#
# usage: bench_window_test.sh <brimo-bench> <brimo> <simulated driver directory>
#                             <read_bench_screen> <port_access> <output directory>
set -euo pipefail
bench=$1 brimo=$2 driver_directory=$3 read_screen=$4 port_access=$5 output=$6
mkdir -p "$output"
output=$(realpath "$output")
source "$(dirname "$0")/window_helpers.sh"

# A runtime directory of the test's own, never the user's.
runtime=$output/runtime
rm -rf "$runtime"
mkdir -m 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
driver=$driver_directory/libzkbrimo.so
access() { "$port_access" "$driver" "$@"; }

bench_pid="" private_pid=""
cleanup() {
  for pid in $bench_pid $private_pid ${brimo_pid:-}; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts a bench window; sets bench_window to it.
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

# Waits until a screenshot of the bench shows what is expected.
expect_bench_shows() {  # <stage name> <expected reading>
  local shown=""
  for _ in $(seq "$patience"); do
    # The screenshot shows what is on the screen: no other window over it.
    xdotool windowraise "$bench_window"
    import -window "$bench_window" "$output/bench-$1.png"
    shown=$("$read_screen" "$output/bench-$1.png")
    [ "$shown" = "$2" ] && return 0
    sleep 0.1
  done
  fail "at $1 the bench showed:"$'\n'"$shown"$'\n'"instead of:"$'\n'"$2"
}

# Its command line, without a window.
[ "$("$bench" --version)" = "brimo-bench 1.00.0005" ] || fail "--version says: $("$bench" --version)"
"$bench" --help | grep -q '^usage: brimo-bench' || fail "--help gives no usage"
status=0; said=$("$bench" --verbose 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ "$said" == *"not taken: --verbose"* ]] ||
  fail "an unknown option ended with status $status: $said"

start_bench "Brimo Bench" "$bench"
bench_pid=$started_pid
expect_bench_shows start $'lamps 00000000\npost 00\nterminal'

# The main window's writes, typed as a user types them.
start_brimo env LD_LIBRARY_PATH="$driver_directory" "$brimo"
write_byte() {  # <port> <value>, as &H text
  set_box alt+a "$1"
  set_box alt+v "$2"
  xdotool key alt+w
  sleep 0.2
}
write_byte '&H378' '&H5A'
write_byte '&H80' '&H42'
write_byte '&H3F8' '&H48'
write_byte '&H3F8' '&H69'
expect_bench_shows main-window $'lamps 01011010\npost 42\nterminal\nHi'

# Another process's writes through the driver, as a script makes them.
access write8 378 C3
access write8 80 7F
access text 3F8 $'\r\nfrom a script_'
expect_bench_shows script $'lamps 11000011\npost 7F\nterminal\nHi\nfrom a script_'

# Typed in the bench's terminal, received by a program that reads COM1.
access write8 3FA 07
focus_window "$bench_window"
xdotool key alt+t
xdotool type --delay 30 'ok'
xdotool key Return
received=""
for _ in $(seq "$patience"); do
  received=$(access received | od -An -c | tr -s ' ')
  [ -n "$received" ] && break
  sleep 0.1
done
[ "$received" = ' o k \r' ] || fail "the UART received '$received' from the terminal, not 'ok' and CR"

# The access list, copied as text, names the main window's write.
focus_window "$bench_window"
xdotool key alt+c
sleep 0.2
copied=$(xclip -selection clipboard -o 2>/dev/null || true)
printf '%s\n' "$copied" >"$output/accesses.txt"
grep -Eq "^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  brimo\[$brimo_pid\] +byte +write +&H378 +&H5A\$" \
  <<<"$copied" || fail "the copied accesses lack the main window's write of &H5A to &H378"
grep -Eq "port_access\[[0-9]+\] +byte +write +&H80 +&H7F\$" <<<"$copied" ||
  fail "the copied accesses lack the script's write of &H7F to &H80"

# Nothing happens for ten seconds: the bench sleeps.
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$bench_pid/stat"; }
before=$(cpu_ticks)
sleep 10
used=$(($(cpu_ticks) - before))
echo "the idle bench used $used ticks of CPU in 10 s ($ticks_per_second ticks a second)"
[ $((used * 10)) -lt "$ticks_per_second" ] ||
  fail "the idle bench used $used ticks of CPU in 10 s, 0.1 s or more"

# Exit ends the program.
focus_window "$bench_window"
xdotool key alt+x
for _ in $(seq "$patience"); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$bench_pid" 2>/dev/null; then fail "Exit did not end the bench"; fi
status=0; wait "$bench_pid" || status=$?
[ "$status" -eq 0 ] || fail "the bench ended with status $status"
bench_pid=""

# Without XDG_RUNTIME_DIR the bench's machine is its own, and it says so.
start_bench "Brimo Bench (private)" env -u XDG_RUNTIME_DIR "$bench"
private_pid=$started_pid
expect_bench_shows private $'lamps 00000000\npost 00\nterminal'

finish "$output"
