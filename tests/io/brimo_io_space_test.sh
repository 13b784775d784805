#!/usr/bin/env bash
# brimo-io on the simulated I/O space, as processes: each run on a runtime
# directory that cannot be trusted works on a space of its own and says why
# and how to share, every time, never failing; runs on a trusted one share
# a machine; a space file cut short fails one access with a notice and no
# crash, and the next works; a directory in the file's place is named with
# what to do. Every runtime directory is made here, in a directory of the
# test's own.
#
# usage: brimo_io_space_test.sh <brimo-io> <simulated driver>
set -euo pipefail
program=$(realpath "$1") driver_dir=$(dirname "$(realpath "$2")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
space_file=brimo-io-space-4

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# runtime directory, arguments: standard output, then standard error, then the exit status.
io() {
  local runtime=$1 status=0
  shift
  XDG_RUNTIME_DIR=$runtime LD_LIBRARY_PATH=$driver_dir "$program" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
  echo "$(cat "$work/out")|$(cat "$work/err")|$status"
}
expect() {  # what, got, wanted
  [ "$2" = "$3" ] || fail "$1: got [$2], wanted [$3]"
}

share_hint="To share one with your other programs, set XDG_RUNTIME_DIR to a directory of yours of mode 0700, as the login makes /run/user/UID."
own="this program uses a simulated I/O space of its own, which no other program sees"
for mode in 755 770 777; do
  mkdir -m "$mode" "$work/mode$mode"
  chmod "$mode" "$work/mode$mode"
  notice="XDG_RUNTIME_DIR names $work/mode$mode, which has mode 0$mode, not 0700: $own. $share_hint"
  # Twice: each run is a new process, and each works.
  for run in 1 2; do
    expect "mode $mode, write $run" "$(io "$work/mode$mode" write 0x300 0x5A)" "|$notice|0"
  done
  expect "mode $mode, read" "$(io "$work/mode$mode" read 0x300)" "&H0|$notice|0"
  [ ! -e "$work/mode$mode/$space_file" ] || fail "mode $mode: a space file was made there"
done
notice="XDG_RUNTIME_DIR names $work/gone, which cannot be opened (No such file or directory): $own. $share_hint"
expect "missing, write" "$(io "$work/gone" write 0x300 0x5A)" "|$notice|0"

mkdir -m 700 "$work/runtime"
expect "shared, write" "$(io "$work/runtime" write 0x300 0x5A)" "||0"
expect "shared, read by the next run" "$(io "$work/runtime" read 0x300)" "&H5A||0"
size=$(stat -c %s "$work/runtime/$space_file")

: >"$work/runtime/$space_file"
expect "cut short, the run that finds it" "$(io "$work/runtime" read 0x300)" \
  "|brimo-io: The byte read of port &H300 failed: the simulated I/O space's file $work/runtime/$space_file is 0 bytes long, not $size, so it was not trusted: a fresh space replaced it. This access was not made; the next one will be.|1"
expect "cut short, the next run" "$(io "$work/runtime" read 0x300)" "&H0||0"
expect "sim reset" "$(io "$work/runtime" sim reset)" \
  "Started the simulated I/O space $work/runtime/$space_file afresh: every device as at power-on, its access log and terminal empty, for every program that uses it.||0"

mkdir -m 700 "$work/blocked"
mkdir "$work/blocked/$space_file"
blocked="the simulated I/O space's file $work/blocked/$space_file is not a regular file, so it was not trusted, and it could not be replaced (Is a directory)"
expect "a directory in its place" "$(io "$work/blocked" write 0x300 0x5A)" \
  "|$blocked: $own. Remove or rename it to share the simulated I/O space again.|0"
expect "a directory in its place, sim reset" "$(io "$work/blocked" sim reset)" \
  "|brimo-io: There is no shared simulated I/O space to start afresh: $blocked. Remove or rename it to share the simulated I/O space again. Each program has a space of its own then, fresh when it starts.|1"

[ "$failures" -eq 0 ] || exit 1
echo "brimo-io on the simulated I/O space: every row as expected"
