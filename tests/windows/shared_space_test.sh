#!/usr/bin/env bash
# Under Wine: the simulated I/O space is the user's, one for every program
# of his, as on Linux. Programs run one after another see each other's
# writes; two running at once each see their own and the other's, none
# lost; sim reset starts it afresh for all. Its file lies in the user's
# local application data (here in the build's Wine prefix).
#
# usage: shared_space_test.sh <brimo-io.exe> <simulated zkbrimo.dll>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/brimo-io.exe"
cp "$2" "$work/zkbrimo.dll"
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

io sim reset >/dev/null || fail "the second sim reset failed"
expect_read 0x300 '&H0' "after the second sim reset"

[ "$failures" -eq 0 ] || exit 1
echo "the simulated I/O space is shared under Wine"
