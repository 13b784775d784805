#!/usr/bin/env bash
# brimo-io as a process among others: Ctrl+C ends a watch with every line
# written and exit 0; Ctrl+C, SIGTERM and SIGHUP end a script or a run of
# writes after the access under way, saying where, with every access made
# in the log; a Ctrl+C that the shell set to be ignored stays ignored; a
# reader that stops reading, or a full disk, stops the accesses, and every
# access made is in the log; --help and --version; and a driver planted in
# the current directory is never loaded. Runs against the recording test
# driver, which logs every call it gets; the Windows build under Wine, which
# has no signals to send, for the rest.
#
# usage: brimo_io_process_test.sh <brimo-io> <recording driver> [wine]
set -euo pipefail
program=$(realpath "$1") driver=$(realpath "$2") platform=${3:-linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/driver" "$work/documents" "$work/alone"
export BRIMO_TEST_CALL_LOG=$work/calls
if [ "$platform" = wine ]; then
  cp "$program" "$work/driver/brimo-io.exe"
  cp "$program" "$work/alone/brimo-io.exe"
  cp "$driver" "$work/driver/zkbrimo.dll"
  cp "$driver" "$work/documents/zkbrimo.dll"
  BRIMO_TEST_CALL_LOG="Z:${BRIMO_TEST_CALL_LOG//\//\\}"
  brimo_io() { wine "$work/driver/brimo-io.exe" "$@"; }
  path_for_program() { printf 'Z:%s' "${1//\//\\}"; }
  # A program without a driver beside it, run from a directory that holds one.
  brimo_io_among_planted() { (cd "$work/documents" && wine "$work/alone/brimo-io.exe" "$@"); }
else
  cp "$driver" "$work/driver/libzkbrimo.so"
  cp "$driver" "$work/documents/libzkbrimo.so"
  brimo_io() { LD_LIBRARY_PATH=$work/driver "$program" "$@"; }
  path_for_program() { printf '%s' "$1"; }
  brimo_io_among_planted() { (cd "$work/documents" && env -u LD_LIBRARY_PATH "$program" "$@"); }
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
wait_for_lines() {  # file, count: until the file holds that many lines
  for _ in $(seq 200); do
    [ "$(lines "$1")" -lt "$2" ] || return 0
    sleep 0.05
  done
  fail "$1 did not reach $2 lines: $(cat "$1" 2>/dev/null)"
}

if [ "$platform" = linux ]; then
# A shell starts a background job with Ctrl+C ignored, which brimo-io keeps
# so; started as from a terminal, it catches it.
caught=(env --default-signal=INT)
# Ctrl+C ends a watch as done: every read made is a whole line, and none
# is lost.
: >"$work/calls"
LD_LIBRARY_PATH=$work/driver "${caught[@]}" "$program" watch 0x3FD --every 10 >"$work/out" 2>"$work/err" &
pid=$!
wait_for_lines "$work/out" 5
kill -INT "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "a watch ended by Ctrl+C exited with status $status"
[ ! -s "$work/err" ] || fail "a watch ended by Ctrl+C said: $(cat "$work/err")"
[ "$(lines "$work/out")" -eq "$(lines "$work/calls")" ] ||
  fail "a watch made $(lines "$work/calls") reads but wrote $(lines "$work/out") lines"
[ -z "$(grep -Ev '^[0-9-]{10}T[0-9:.]{12}[+-][0-9]{2}:[0-9]{2} &H0$' "$work/out")" ] ||
  fail "a watch ended by Ctrl+C wrote a line cut short: $(tail -n 1 "$work/out")"
[ -z "$(tail -c 1 "$work/out")" ] || fail "a watch's last line has no line end"

# A request to stop during a script's sleep: the access before it was
# made, none after it; the process ends as the signal asks, and the log
# holds the access.
printf 'write 0x80 1\nsleep 30s\nwrite 0x80 2\n' >"$work/script"
for signal in INT TERM HUP; do
  : >"$work/calls"
  rm -f "$work/log"
  LD_LIBRARY_PATH=$work/driver "${caught[@]}" "$program" --log "$work/log" run "$work/script" \
    >"$work/out" 2>"$work/err" &
  pid=$!
  wait_for_lines "$work/calls" 1
  sleep 0.2
  kill -"$signal" "$pid"
  status=0; wait "$pid" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  cause=$([ "$signal" = INT ] && echo Ctrl+C || echo "SIG$signal")
  [ "$status" -eq "$expected" ] ||
    fail "a script stopped by SIG$signal exited with status $status, not $expected"
  [ "$(cat "$work/calls")" = "ZkPortWritePortUchar 80 1" ] ||
    fail "a script stopped by SIG$signal made these calls: $(cat "$work/calls")"
  [ "$(cat "$work/err")" = "brimo-io: Stopped by $cause: line 1 of $work/script is the last whose access was made, none after." ] ||
    fail "a script stopped by SIG$signal said: $(cat "$work/err")"
  [ "$(lines "$work/log")" -eq 1 ] || fail "the log of a script stopped by SIG$signal holds: $(cat "$work/log")"
done

# A request to stop while a wait pauses between two polls: no poll after it.
: >"$work/calls"
LD_LIBRARY_PATH=$work/driver "$program" wait 0x80 1 every 30s timeout 60s >"$work/out" 2>"$work/err" &
pid=$!
wait_for_lines "$work/calls" 1
sleep 0.2
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 143 ] || fail "a wait stopped by SIGTERM exited with status $status, not 143"
[ "$(lines "$work/calls")" -eq 1 ] || fail "a wait stopped by SIGTERM polled again: $(cat "$work/calls")"
[ "$(cat "$work/err")" = "brimo-io: Stopped by SIGTERM: every access before it was made, none after." ] ||
  fail "a wait stopped by SIGTERM said: $(cat "$work/err")"

# SIGTERM in the middle of a hundred writes: it says how many were made,
# and the log holds each of them.
: >"$work/calls"
rm -f "$work/log"
BRIMO_TEST_CALL_MILLISECONDS=20 LD_LIBRARY_PATH=$work/driver "$program" --log "$work/log" \
  write 0x80 $(seq 1 100) 2>"$work/err" &
pid=$!
wait_for_lines "$work/calls" 3
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
made=$(lines "$work/calls")
[ "$status" -eq 143 ] || fail "writes stopped by SIGTERM exited with status $status, not 143"
[ "$(cat "$work/err")" = "brimo-io: Stopped by SIGTERM: made $made of 100 writes, none after." ] ||
  fail "writes stopped by SIGTERM after $made calls said: $(cat "$work/err")"
[ "$(lines "$work/log")" -eq "$made" ] ||
  fail "writes stopped by SIGTERM made $made calls, and the log holds $(lines "$work/log")"

# A Ctrl+C that the shell set to be ignored, as for a background job, is
# meant for another program: the watch goes on to its count.
: >"$work/calls"
LD_LIBRARY_PATH=$work/driver sh -c "trap '' INT; exec \"\$0\" watch 0x80 --every 100 --count 5" \
  "$program" >"$work/out" 2>"$work/err" &
pid=$!
wait_for_lines "$work/calls" 1
kill -INT "$pid"
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] && [ "$(lines "$work/out")" -eq 5 ] ||
  fail "a watch whose Ctrl+C was ignored ended with status $status after $(lines "$work/out") reads"

# A disk that is full: the accesses stop at once, the message says how many
# values were lost, and the log holds every access made.
: >"$work/calls"
rm -f "$work/log"
status=0
LD_LIBRARY_PATH=$work/driver "$program" --log "$work/log" read 0 100 >/dev/full 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] || fail "reads into a full disk ended with status $status"
[ "$(cat "$work/err")" = "brimo-io: Writing standard output failed: No space left on device; 1 value could not be printed (the log holds every access); no further port was accessed." ] ||
  fail "reads into a full disk said: $(cat "$work/err")"
[ "$(lines "$work/calls")" -eq 1 ] && [ "$(lines "$work/log")" -eq 1 ] ||
  fail "reads into a full disk made $(lines "$work/calls") calls, logged $(lines "$work/log")"

# A log that cannot be written: the message counts the accesses that are
# not in it.
: >"$work/calls"
status=0
LD_LIBRARY_PATH=$work/driver "$program" --log /dev/full write 0x80 5 6 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "writes logged to a full disk ended with status $status"
[ "$(cat "$work/err")" = "brimo-io: Writing the log /dev/full failed: No space left on device; 1 access made is not in the log; no further port was accessed." ] ||
  fail "writes logged to a full disk said: $(cat "$work/err")"
[ "$(lines "$work/calls")" -eq 1 ] || fail "writes logged to a full disk made $(lines "$work/calls") calls"

# A standard output closed by the caller: the log, opened next, never takes
# its place, and holds log lines only.
rm -f "$work/log"
LD_LIBRARY_PATH=$work/driver "$program" --log "$work/log" read 0x80 3 >&- 2>/dev/null || true
[ "$(lines "$work/log")" -eq 3 ] && ! grep -qv '^read ' "$work/log" ||
  fail "with standard output closed, the log holds: $(cat "$work/log")"
fi

# A reader that has had enough: the accesses stop within a millisecond's
# worth, the exit is 0, and the log holds every access that was made; a
# value read but not printed is said.
for command in "watch 0x3FD --every 1" "read 0 65536" "--json read 0 65536"; do
  : >"$work/calls"
  rm -f "$work/log"
  read -r -a words <<<"$command"
  status=0
  brimo_io --log "$(path_for_program "$work/log")" "${words[@]}" 2>"$work/err" |
    head -n 3 >"$work/out" || status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || fail "$command into a pipe closed early: status $status"
  [ ! -s "$work/err" ] ||
    grep -qE '^brimo-io: Writing standard output failed: .*; [0-9]+ values? could not be printed \(the log holds every access\); no further port was accessed\.$' "$work/err" ||
    fail "$command into a pipe closed early said: $(cat "$work/err")"
  [ "$(lines "$work/out")" -eq 3 ] || fail "$command into head -n 3 gave: $(cat "$work/out")"
  [ "$(lines "$work/calls")" -lt 65536 ] ||
    fail "$command went on reading after its reader had gone"
  [ "$(lines "$work/calls")" -eq "$(lines "$work/log")" ] ||
    fail "$command made $(lines "$work/calls") calls and logged $(lines "$work/log")"
done

# A watch's line reaches a pipe as soon as it is read, not when the watch
# ends seconds later.
rm -f "$work/first"
brimo_io watch 0x80 --count 2 --every 3000 2>/dev/null |
  { IFS= read -r -t 1 line && printf '%s\n' "$line" >"$work/first"; cat >/dev/null; }
[ -s "$work/first" ] || fail "a watch's first line did not reach the pipe within a second"

# --help and --version need no driver.
for option in --help -h; do
  status=0
  brimo_io "$option" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "$option: status $status: $(cat "$work/err")"
  [ "$(head -n 1 "$work/out")" = "Usage: brimo-io [OPTIONS] COMMAND [WORDS]" ] ||
    fail "$option printed: $(head -n 1 "$work/out")"
  commands=(read write expect wait sleep watch run sim --every --changes --count --check --verify
    --format --json --log --driver)
  # Only Linux has the port helper and its policy.
  [ "$platform" = wine ] || commands+=(policy)
  for command in "${commands[@]}"; do
    grep -qE "^  $command " "$work/out" || fail "$option says nothing of $command"
  done
done
[ "$(brimo_io -v)" = "brimo-io 1.00.0005" ] || fail "-v printed: $(brimo_io -v)"

# A driver planted in the current directory is not loaded: the library
# search is LD_LIBRARY_PATH, then the installed driver directory; on
# Windows, the program's own directory and the system's.
: >"$work/calls"
brimo_io_among_planted read 0x300 >/dev/null 2>&1 || true
[ ! -s "$work/calls" ] || fail "the driver planted in the current directory was loaded"

[ "$failures" -eq 0 ] || exit 1
echo "brimo-io ($platform) ends as asked and loads no planted driver"
