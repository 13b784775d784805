#!/bin/sh
# brimo-io in the QEMU guest (qemu_test.sh), run by alice, a member of the
# group, through the port helper, under the port policy that qemu_test.sh
# writes for it:
#   E0-E3 rw (pc-testdev), E9 rw (the debug console), 3F8-3FE r, 3FF rw (the
#   UART and its scratch register)
# member: reads, writes and scripts with expect on the test device and the
# scratch register; refused ports with the helper's reason; the text given
# on the debug console, and nothing else there; the policy command.
# unsafe-policy: the same file, writable by the group, is refused.
# missing-policy: without the file, every access is refused, and the policy
# command says so in the helper's words.
#
# usage: brimo_io_guest_test.sh <brimo-io> <policy file> <port group> <debug console text>
#                               member|unsafe-policy|missing-policy
brimo_io=$1 policy=$2 group=$3 text=$4 part=$5
failures=0
fail() { echo "FAIL: brimo-io ($part): $*"; failures=$((failures + 1)); }

# Runs brimo-io with the script on standard input and compares what it gives.
# usage: expect_run <status> <stdout> <stderr> <script> <word>...
expect_run() {
  want_status=$1 want_out=$2 want_err=$3 script=$4
  shift 4
  status=0
  printf '%s' "$script" | "$brimo_io" "$@" >/tmp/brimo-io.out 2>/tmp/brimo-io.err || status=$?
  out=$(cat /tmp/brimo-io.out) err=$(cat /tmp/brimo-io.err)
  [ "$status" = "$want_status" ] || fail "$*: status $status, not $want_status ($err)"
  [ "$out" = "$want_out" ] || fail "$*: printed '$out', not '$want_out'"
  [ "$err" = "$want_err" ] || fail "$*: said '$err', not '$want_err'"
}

allows="&HE0 to &HE3 (read and write), &HE9 (read and write), &H3F8 to &H3FE (read only), &H3FF (read and write)"
forbids="the port policy $policy does not allow a"
ranges="$policy allows the members of the group $group:
  &HE0 to &HE3 (read and write), line 2
  &HE9 (read and write), line 3
  &H3F8 to &H3FE (read only), line 4
  &H3FF (read and write), line 5"

if [ "$part" = missing-policy ]; then
  missing="brimo-io: the port policy $policy is missing, so no port may be used: "
  for words in "read 0xE0" "policy"; do
    status=0
    # shellcheck disable=SC2086  # the words of the command
    "$brimo_io" $words >/tmp/brimo-io.out 2>/tmp/brimo-io.err || status=$?
    [ "$status" = 1 ] || fail "$words without a policy: status $status"
    [ ! -s /tmp/brimo-io.out ] || fail "$words without a policy printed: $(cat /tmp/brimo-io.out)"
    case "$(cat /tmp/brimo-io.err)" in
      "$missing"* | "brimo-io: The byte read of port &HE0 failed: ${missing#brimo-io: }"*) ;;
      *) fail "$words without a policy said: $(cat /tmp/brimo-io.err)" ;;
    esac
  done
  # A good draft is good whatever the installed policy's state, which has a
  # line of its own.
  printf '378-37A rw\n0x3F8-0x3FF r\n' >/tmp/good-draft
  status=0
  "$brimo_io" policy /tmp/good-draft >/tmp/brimo-io.out 2>/tmp/brimo-io.err || status=$?
  [ "$status" = 0 ] || fail "policy of a good draft without an installed policy: status $status"
  [ "$(cat /tmp/brimo-io.out)" = "/tmp/good-draft allows the members of the group $group:
  &H378 to &H37A (read and write), line 1
  &H3F8 to &H3FF (read only), line 2" ] || fail "policy of a good draft printed: $(cat /tmp/brimo-io.out)"
  case "$(cat /tmp/brimo-io.err)" in
    "$missing"*) ;;
    *) fail "policy of a good draft without an installed policy said: $(cat /tmp/brimo-io.err)" ;;
  esac
  [ "$failures" -eq 0 ]
  exit
fi

if [ "$part" = unsafe-policy ]; then
  unsafe="the port policy $policy is unsafe, so no port may be used: $policy is writable by group 900; an administrator makes the file and its directories root's alone"
  expect_run 1 "" "brimo-io: The byte read of port &HE0 failed: $unsafe." "" read 0xE0
  expect_run 1 "$ranges" "brimo-io: $unsafe" "" policy
  # A good draft is good whatever the installed policy's state.
  printf 'E0-E3 rw\n' >/tmp/good-draft
  expect_run 0 "/tmp/good-draft allows the members of the group $group:
  &HE0 to &HE3 (read and write), line 1" "brimo-io: $unsafe" "" policy /tmp/good-draft
  [ "$failures" -eq 0 ]
  exit
fi

# The test device: each width moves the right bits.
expect_run 0 "" "" "" write -32 0xE0 0x12345678
expect_run 0 "&H78
&H56
&H34
&H12" "" "" read 0xE0 4
expect_run 0 "4660" "" "" --format dec read -16 0xE2

# The UART's scratch register keeps a byte.
expect_run 0 "" "" "" write 0x3FF 0x5A
expect_run 0 "&H5A" "" "" read 1023

# A script checks what it wrote; the UART is idle, so bit 5 of its line
# status (the transmitter holding register is empty) is set.
expect_run 0 "0xCAFEBEEF" "" "write -32 0xE0 0xCAFEBEEF
expect -32 0xE0 0xCAFEBEEF
expect -8 0xE1 0xBE
expect -16 0xE2 0xCA00 mask 0xFF00
write 0x3FF 0xA5
expect -8 0x3FF 0xA5
expect -8 0x3FD 0x20 mask 0x20
read -32 0xE0
" --format hex --log /tmp/brimo-io.log run -
[ "$(grep -cE ' ok( 0x[0-9A-F]+)?$' /tmp/brimo-io.log)" = 8 ] ||
  fail "the log holds '$(cat /tmp/brimo-io.log)', not 8 accesses that went well"
expect_run 3 "" "brimo-io: standard input:1: The byte read of port &H3FF gave &HA5, not &H0 as expected; the script stops here." \
  "expect -8 0x3FF 0
write 0x3FF 0
" run -

# An expect that does not match in the middle of a run: what came before it
# is printed, and nothing after it is made.
expect_run 3 "&H11" "brimo-io: standard input:3: The byte read of port &HE0 gave &H11, not &H22 as expected; the script stops here." \
  "write 0xE0 0x11
read 0xE0
expect 0xE0 0x22
write 0xE0 0x33
" run -
expect_run 0 "&H11" "" "" read 0xE0

# A wait for one bit goes to the helper in runs of polls: it ends at the
# first poll that matches (the UART's transmitter is idle), or at its
# timeout, every poll logged.
expect_run 0 "" "" "" wait 0x3FD 0x20 mask 0x20
expect_run 3 "" "brimo-io: Waited 30ms in vain: The byte read of port &HE0 gave &H11, which under the mask &H80 is &H0, not &H80 as expected." \
  "" --log /tmp/wait.log wait 0xE0 0x80 mask 0x80 every 5ms timeout 30ms
[ "$(grep -c '^read -8 0xE0 .* mismatch 0x11 wait$' /tmp/wait.log)" = 7 ] ||
  fail "a wait of 30 ms, every 5 ms, logged '$(cat /tmp/wait.log)', not 7 polls"

# SIGTERM in a long run of reads and short sleeps, which go to the helper
# in runs: brimo-io stops within the run under way, with every read made
# printed and logged, and names the last line made. (A shell starts a
# background job with Ctrl+C ignored, and brimo-io keeps it so.)
i=0
while [ $i -lt 20000 ]; do printf 'read 0xE0\nsleep 100us\n'; i=$((i + 1)); done >/tmp/long-run.txt
"$brimo_io" --log /tmp/long-run.log run /tmp/long-run.txt >/tmp/brimo-io.out 2>/tmp/brimo-io.err &
sleep 1
kill -TERM $!
status=0
wait $! || status=$?
printed=$(wc -l </tmp/brimo-io.out) logged=$(grep -c '^read ' /tmp/long-run.log)
last_line=$(sed -n 's/^brimo-io: Stopped by SIGTERM: line \([0-9]*\) of .*long-run.txt is the last whose access was made, none after\.$/\1/p' /tmp/brimo-io.err)
[ "$status" = 143 ] || fail "SIGTERM in a long run: status $status, not 143 ($(cat /tmp/brimo-io.err))"
[ "$printed" = "$logged" ] && [ "$printed" -gt 0 ] && [ "$printed" -lt 20000 ] ||
  fail "SIGTERM in a long run: $printed values printed, $logged reads logged"
[ "$last_line" = $((2 * printed - 1)) ] ||
  fail "SIGTERM in a long run: said '$(cat /tmp/brimo-io.err)' after $printed reads"

# Ports the policy does not allow, or not for writing: the helper's reason.
expect_run 1 "" "brimo-io: The byte write of port &H3FE failed: $forbids byte write of port &H3FE; it allows $allows." "" write 0x3FE 1
expect_run 1 "" "brimo-io: The byte read of port &H80 failed: $forbids byte read of port &H80; it allows $allows." "" read 0x80
expect_run 1 "" "brimo-io: The word read of port &HE3 failed: $forbids word read of ports &HE3 to &HE4; it allows $allows." "" read -16 0xE3

# The debug console receives the text, and nothing that a script did not
# get to: a script with an error makes no access at all, and one that is
# refused at a line makes none after it.
bytes=""
for byte in $(printf '%s\n' "$text" | od -An -tx1); do bytes="$bytes 0x$byte"; done
expect_run 2 "" "brimo-io: standard input:2: The value \"256\" does not fit a byte write (-256 to 255).
brimo-io: standard input: 1 line with an error; no port was accessed." "write 0xE9 0x58
write 0xE9 256
" run -
expect_run 1 "" "brimo-io: standard input:2: The byte write of port &H3FE failed: $forbids byte write of port &H3FE; it allows $allows." "write 0xE9$bytes
write 0x3FE 0x21
write 0xE9 0x21 0x0A
" run -

# The policy command reads a draft with the helper's parser, and sees the
# installed file as the helper does.
printf '378-37A rw\n3F8-3FF r\nzz rw\n3F9 r\n\nE9 rx\n' >/tmp/draft
expect_run 1 "The port helper uses the installed port policy file $policy: it and every directory above it are root's alone." \
  "brimo-io: /tmp/draft:3: \"zz\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)
brimo-io: /tmp/draft:4: port &H3F9 is already listed on line 2
brimo-io: /tmp/draft:6: \"rx\" is not an access: write r (read only) or rw (read and write)
brimo-io: The port helper would refuse /tmp/draft whole, and no port could be used: correct the lines above." \
  "" policy /tmp/draft
expect_run 0 "$ranges
The port helper uses the installed port policy file $policy: it and every directory above it are root's alone." "" "" policy

[ "$failures" -eq 0 ]
