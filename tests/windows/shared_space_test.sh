#!/usr/bin/env bash
# Under Wine: the simulated I/O space is the user's, one for every program
# of his, as on Linux. Programs run one after another see each other's
# writes; two running at once each see their own and the other's, none
# lost; a program that holds it too long is named after a bounded wait, and
# once it is ended mid-access its lock is taken over; sim reset starts it
# afresh for all. Its file lies in the user's local application data (here
# in the build's Wine prefix).
#
# usage: shared_space_test.sh <brimo-io.exe> <simulated zkbrimo.dll> <hold_space.exe>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/brimo-io.exe"
cp "$2" "$work/zkbrimo.dll"
cp "$3" "$work/hold_space.exe"
io() { wine "$work/brimo-io.exe" "$@" | tr -d '\r'; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_read() {  # port, value, why
  local read
  read=$(io read "$1") || fail "brimo-io read $1 failed"
  [ "$read" = "$2" ] || fail "$3: port $1 read $read, not $2"
}

said=$(io sim reset) || fail "sim reset failed: $said"
case $said in
  "Started the simulated I/O space C:\\users\\"*"\\AppData\\Local\\Brimo\\brimo-io-space-"*" afresh: "*) ;;
  *) fail "sim reset said: $said" ;;
esac
expect_read 0x300 '&H0' "after sim reset"

io write 0x300 0x5A
expect_read 0x300 '&H5A' "a write of one brimo-io, read by the next"

# Two at once, each writing its own port again and again while the other
# does: every write reaches the one machine.
script() { for _ in $(seq 100); do echo "write $1 $2"; done; }
script 0x301 0x11 | io run - &
first=$!
script 0x302 0x22 | io run - &
second=$!
wait "$first" || fail "the first of two brimo-io at once failed"
wait "$second" || fail "the second of two brimo-io at once failed"
expect_read 0x301 '&H11' "the first of two at once"
expect_read 0x302 '&H22' "the second of two at once"

# A program that takes the space and does not let go: an access gives up
# after a bounded wait and names it. Ended in the middle of its access, it
# leaves the lock abandoned, and the next access takes it over.
wine "$work/hold_space.exe" &
holder=$!
said=""
for _ in $(seq 100); do
  said=$(wine "$work/brimo-io.exe" write 0x303 0x33 2>&1 | tr -d '\r') && said=""
  case $said in *"held by hold_space.exe (pid "*) break ;; esac
  sleep 0.2
done
case $said in
  *"held by hold_space.exe (pid "*"), so this access was not made after a wait of 1000 ms: end it, or start the space afresh with brimo-io sim reset"*) ;;
  *) fail "an access while hold_space.exe held the space said: $said" ;;
esac
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
io write 0x303 0x33 || fail "no access once the holder was ended"
expect_read 0x303 '&H33' "once the holder was ended"
expect_read 0x301 '&H11' "what the holder left"

io sim reset >/dev/null || fail "the second sim reset failed"
expect_read 0x300 '&H0' "after the second sim reset"

[ "$failures" -eq 0 ] || exit 1
echo "the simulated I/O space is shared under Wine"
