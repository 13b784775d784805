#!/usr/bin/env bash
# The bench window shows, live, what other processes do to the shared
# simulated I/O space: the main window's writes typed with its keys, and
# brimo-io's from a shell. Each stage is read back from a screenshot of the
# bench (lamps, POST digits, terminal text). What brimo-io writes, the main
# window's Read shows; what is typed in the bench's terminal, brimo-io reads
# from the UART; the access list is copied as text. brimo-io sim reset
# shows the fresh machine in both windows, even to a bench that was stalled
# while the fresh machine had more accesses than it had shown. The register
# panels, read back from screenshots too, name every bit and mark one that
# a write changed for a moment; they show an overrun typed in the terminal
# without taking it from the program. The access list follows new entries
# unless scrolled up, follows again at its end, and after the window was
# made as small as it goes, which is no larger than it ever was. The bench
# costs no CPU while nothing happens, and replaces a space whose file was
# cut short rather than end; without a usable XDG_RUNTIME_DIR it says its
# machine is private, and without a display it says how to get one.
#
# usage: bench_window_test.sh <brimo-bench> <brimo> <brimo-io> <simulated driver directory>
#                             <read_bench_screen> <output directory>
set -euo pipefail
bench=$1 brimo=$2 brimo_io=$3 driver_directory=$4 read_screen=$5 output=$6
mkdir -p "$output"
output=$(realpath "$output")
source "$(dirname "$0")/window_helpers.sh"

use_private_runtime
io() { LD_LIBRARY_PATH=$driver_directory "$brimo_io" "$@"; }
# Each byte of the text written to the port, in one brimo-io command.
write_text() {  # <port> <text>
  local -a bytes
  mapfile -t bytes < <(printf '%s' "$2" | od -An -v -tu1 -w1 | tr -d ' ')
  io write "$1" "${bytes[@]}"
}
# What COM1 has received, read until its line status shows no more data:
# " 111 107" for "ok".
received_bytes() {
  while (($(io --format dec read 0x3FD) & 1)); do printf ' %s' "$(io --format dec read 0x3F8)"; done
}

bench_pid="" private_pid=""
cleanup() {
  for pid in $bench_pid $private_pid ${brimo_pid:-}; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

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

# Waits until the register panels in sight show every line given (as
# extended regular expressions of whole lines).
panels_show() {  # <stage name> <line>...
  local stage=$1 shown="" line missing
  shift
  for _ in $(seq "$patience"); do
    xdotool windowraise "$bench_window"
    import -window "$bench_window" "$output/bench-$stage.png"
    shown=$("$read_screen" --cells "$output/bench-$stage.png")
    missing=""
    for line in "$@"; do grep -qxE -- "$line" <<<"$shown" || { missing=$line; break; }; done
    [ -z "$missing" ] && return 0
    sleep 0.1
  done
  fail "at $stage the panels showed:"$'\n'"$shown"$'\n'"without: $missing"
}
# Waits until the access list shows a text, or (with "not") does not.
list_shows() {  # <stage name> [not] <text>
  local stage=$1 want=found
  shift
  if [ "$1" = not ]; then want="not found"; shift; fi
  local said=""
  for _ in $(seq "$patience"); do
    xdotool windowraise "$bench_window"
    import -window "$bench_window" "$output/bench-$stage.png"
    said=$("$read_screen" --find "$1" "$output/bench-$stage.png" || true)
    [ "$said" = "$want" ] && return 0
    sleep 0.1
  done
  fail "at $stage the access list's text '$1' was $said"
}
# How many register lines the panels in sight show.
panel_lines() {  # <stage name>
  import -window "$bench_window" "$output/bench-$1.png"
  "$read_screen" --cells "$output/bench-$1.png" | grep -c '=' || true
}

# Its command line is brimo's, and is tested with it (command_line_test.sh).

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

# brimo-io's writes from a shell, as a script makes them.
io write 0x378 0xC3
io write 0x80 0x7F
write_text 0x3F8 $'\r\nfrom brimo-io_'
expect_bench_shows brimo-io $'lamps 11000011\npost 7F\nterminal\nHi\nfrom brimo-io_'

# What brimo-io writes, the main window reads.
read_in_main_window() {  # <port>, as &H text
  focus_window "$window"
  set_box alt+a "$1"
  set_box alt+v '0'
  xdotool key alt+r
}
io write -16 0x300 0xA55A
read_in_main_window '&H301'
expect_box alt+v '&HA5'

# Typed in the bench's terminal, received by brimo-io reading COM1, its
# FIFOs on.
io write 0x3FA 0x07
focus_window "$bench_window"
xdotool key alt+t
xdotool type --delay 30 'ok'
xdotool key Return
received=""
for _ in $(seq "$patience"); do
  received+=$(received_bytes)
  [[ "$received" != *" 13" ]] || break
  sleep 0.1
done
[ "$received" = ' 111 107 13' ] ||
  fail "brimo-io read '$received' from the UART, not 'ok' and CR (111 107 13)"

# The access list, copied as text, names the main window's write.
focus_window "$bench_window"
xdotool key alt+c
sleep 0.2
copied=$(xclip -selection clipboard -o 2>/dev/null || true)
printf '%s\n' "$copied" >"$output/accesses.txt"
grep -Eq "^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  brimo\[$brimo_pid\] +byte +write +&H378 +&H5A\$" \
  <<<"$copied" || fail "the copied accesses lack the main window's write of &H5A to &H378"
grep -Eq "brimo-io\[[0-9]+\] +byte +write +&H80 +&H7F\$" <<<"$copied" ||
  fail "the copied accesses lack brimo-io's write of &H7F to &H80"

# brimo-io sim reset while the bench is stalled, and then more bytes and
# accesses than the bench had shown: once it runs again it shows the fresh
# machine's alone.
accesses_before=$(grep -c . <<<"$copied")
kill -STOP "$bench_pid"
said=$(io sim reset 2>&1) || fail "sim reset failed: $said"
[ "$said" = "Started the simulated I/O space $runtime/brimo-io-space-4 afresh: every device as at power-on, its access log and terminal empty, for every program that uses it." ] ||
  fail "sim reset said: $said"
fresh_text="a fresh machine, and more bytes than before"
write_text 0x3F8 "$fresh_text"
mapfile -t zeros < <(yes 0 | head -n "$accesses_before")
io write 0x80 "${zeros[@]}"
kill -CONT "$bench_pid"
expect_bench_shows reset-stalled $'lamps 00000000\npost 00\nterminal\n'"$fresh_text"
focus_window "$bench_window"
xdotool key alt+c
sleep 0.2
copied=$(xclip -selection clipboard -o 2>/dev/null || true)
printf '%s\n' "$copied" >"$output/accesses-after-reset.txt"
fresh_accesses=$((${#fresh_text} + accesses_before))
[ "$(grep -Ec "brimo-io\[[0-9]+\] +byte +write +&H(3F8|80) " <<<"$copied")" -eq "$fresh_accesses" ] &&
  [ "$(grep -c . <<<"$copied")" -eq "$fresh_accesses" ] ||
  fail "the access list after the reset is not the fresh machine's $fresh_accesses writes:"$'\n'"$copied"

# brimo-io sim reset: the bench shows the machine as at power-on, and the
# main window reads it.
io sim reset >/dev/null
expect_bench_shows reset $'lamps 00000000\npost 00\nterminal'
read_in_main_window '&H301'
expect_box alt+v '&H0'

# The register panels name every bit, as the datasheet does, and show the
# registers as they are after a reset.
panels_show panels \
  'RBR 3F8 00 D7=0 D6=0 D5=0 D4=0 D3=0 D2=0 D1=0 D0=0' \
  'IER 3F9 00 7=0 6=0 5=0 4=0 EDSSI=0 ELSI=0 ETBEI=0 ERBFI=0' \
  'IIR 3FA 01 FE1=0 FE0=0 5=0 4=0 ID2=0 ID1=0 ID0=0 /IP=1' \
  'LCR 3FB 03 DLAB=0 BREAK=0 STICK=0 EPS=0 PEN=0 STB=0 WLS1=1 WLS0=1' \
  'LSR 3FD 60 RXERR=0 TEMT=1 THRE=1 BI=0 FE=0 PE=0 OE=0 DR=0'

# A bit that a write changes is marked for a moment, then shown plainly.
io write 0x3FB 0x83
panels_show changed-bit 'LCR 3FB 83 DLAB=1! BREAK=0 STICK=0 EPS=0 PEN=0 STB=0 WLS1=1 WLS0=1'
panels_show changed-bit-faded 'LCR 3FB 83 DLAB=1 BREAK=0 STICK=0 EPS=0 PEN=0 STB=0 WLS1=1 WLS0=1'
io write 0x3FB 0x03

# "hi" typed with the FIFOs off: "i" overruns "h". The panels show it
# without reading the registers through the port: brimo-io still finds
# the overrun and the byte.
focus_window "$bench_window"
xdotool key alt+t
xdotool type --delay 30 'hi'
panels_show overrun 'LSR 3FD 63 RXERR=0 TEMT=1 THRE=1 BI=0 FE=0 PE=0 OE=1!? DR=1!?' \
  'RBR 3F8 69 D7=0 D6=1!? D5=1!? D4=0 D3=1!? D2=0 D1=0 D0=1!?'
[ "$(io --format dec read 0x3FD)" = 99 ] && [ "$(io --format dec read 0x3F8)" = 105 ] ||
  fail "the panels' look at the UART took its overrun or its byte"

# The access list follows new entries: the last of 300 is in sight.
mapfile -t many < <(yes 0x11 | head -n 299)
io write 0x80 "${many[@]}" 0xA7
list_shows following 'write  &H80    &HA7'
# Scrolled up, it stays where the user put it and counts what arrives.
height=$(xdotool getwindowgeometry "$bench_window" | awk '/Geometry/ { split($2, s, "x"); print s[2] }')
xdotool mousemove --window "$bench_window" 300 $((height - 70))
for _ in $(seq 20); do xdotool click 4; done
io write 0x80 0xB1
list_shows scrolled-up not 'write  &H80    &HB1'
list_shows scrolled-up '1 new below: scroll to the end to follow the list again'
# At its end again, it follows again.
xdotool click 1 key ctrl+End
list_shows scrolled-to-end 'write  &H80    &HB1'
list_shows scrolled-to-end not 'new below: scroll to the end'

# Made as small as it goes, the window still shows the devices, and the
# list still follows; made large again, the panels get the room.
large_lines=$(panel_lines large)
xdotool windowsize "$bench_window" 300 300
sleep 0.5
min_size=$(xdotool getwindowgeometry "$bench_window" | awk '/Geometry/ { print $2 }')
echo "the bench asked for 300x300 was made $min_size"
[ "${min_size%x*}" -le 679 ] && [ "${min_size#*x}" -le 605 ] ||
  fail "the bench's minimum size grew to $min_size, beyond 679x605"
io write 0x80 0xC3
list_shows small 'write  &H80    &HC3'
expect_bench_shows small $'lamps 00000000\npost C3\nterminal'
small_lines=$(panel_lines small)
xdotool windowsize "$bench_window" 1000 720
sleep 0.5
regrown_lines=$(panel_lines regrown)
echo "register lines in sight: $large_lines large, $small_lines small, $regrown_lines regrown"
[ "$small_lines" -lt "$large_lines" ] && [ "$regrown_lines" -eq "$large_lines" ] ||
  fail "the panels did not follow the window's size: $large_lines, $small_lines, $regrown_lines lines"

# Nothing happens for ten seconds: the bench sleeps.
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$bench_pid/stat"; }
before=$(cpu_ticks)
sleep 10
used=$(($(cpu_ticks) - before))
echo "the idle bench used $used ticks of CPU in 10 s ($ticks_per_second ticks a second)"
[ $((used * 10)) -lt "$ticks_per_second" ] ||
  fail "the idle bench used $used ticks of CPU in 10 s, 0.1 s or more"

# Something cuts the space's file short: the bench, when it next uses the
# space (a key typed in its terminal), puts a fresh space in its place
# instead of ending, and goes on showing what brimo-io does there.
: >"$(echo "$runtime"/brimo-io-space-*)"
focus_window "$bench_window"
xdotool key alt+t key x
for _ in $(seq "$patience"); do [ -s "$runtime/brimo-io-space-4" ] && break; sleep 0.1; done
[ -s "$runtime/brimo-io-space-4" ] || fail "the bench put no fresh space in place of the one cut short"
io write 0x80 0x42 || fail "brimo-io could not write to the space the bench put in place"
kill -0 "$bench_pid" 2>/dev/null || fail "the bench ended when its space's file was cut short"
expect_bench_shows cut-short $'lamps 00000000\npost 42\nterminal'

# Exit ends the program.
focus_window "$bench_window"
xdotool key alt+x
for _ in $(seq "$patience"); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$bench_pid" 2>/dev/null; then fail "Exit did not end the bench"; fi
status=0; wait "$bench_pid" || status=$?
[ "$status" -eq 0 ] || fail "the bench ended with status $status"
bench_pid=""

# Without a usable XDG_RUNTIME_DIR the bench's machine is its own, and it
# says so.
start_bench "Brimo Bench (private)" env XDG_RUNTIME_DIR=run/user "$bench"
private_pid=$started_pid
expect_bench_shows private $'lamps 00000000\npost 00\nterminal'

# Without a display the bench says so and how to get one, where Qt would
# abort with advice to reinstall it.
status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bench" 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ "$said" == *"brimo-bench: no display was found to show the window on (DISPLAY is not set, WAYLAND_DISPLAY is not set)."*"ssh -X"* ]] ||
  fail "without a display the bench ended with status $status, saying: $said"

finish "$output"
