#!/usr/bin/env bash
# The windowed programs' command line: --help and --version answer without a
# display; anything else is refused with status 2, as brimo-io refuses a
# usage error, and a hint to --help on standard error. brimo-bench takes
# Qt's own options and leaves them to Qt; brimo takes none. After the
# command line is read, the program still makes its QApplication: it shows
# its window in the X server, takes Qt's platform from the environment, and
# without a display says how to get one.
# Run inside with_xvfb.sh.
#
# usage: command_line_test.sh <brimo> <brimo-bench>
set -euo pipefail
brimo=$1 bench=$2
source "$(dirname "$0")/e2e/window_helpers.sh"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Runs a program with no display of any kind, and no runtime directory, so
# that the bench keeps its simulated machine to itself; sets status, out and
# err.
run_without_display() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "$@" >"$out" 2>"$err" ||
    status=$?
}

for program in "$brimo" "$bench"; do
  name=$(basename "$program")
  for option in --version -v; do
    run_without_display "$program" "$option"
    [ "$status" -eq 0 ] || fail "$name $option: status $status, stderr: $(cat "$err")"
    [ "$(cat "$out")" = "$name 1.00.0005" ] || fail "$name $option printed '$(cat "$out")'"
    [ ! -s "$err" ] || fail "$name $option wrote to stderr: $(cat "$err")"
  done

  for option in --help -h; do
    run_without_display "$program" "$option"
    [ "$status" -eq 0 ] || fail "$name $option: status $status, stderr: $(cat "$err")"
    head -n 1 "$out" | grep -Eq "^Usage: .*$name \[options\]\$" ||
      fail "$name $option printed no usage line: $(head -n 1 "$out")"
    for line in '-h, --help' '-v, --version'; do
      grep -qF -- "$line" "$out" || fail "$name $option does not list $line"
    done
    [ ! -s "$err" ] || fail "$name $option wrote to stderr: $(cat "$err")"
  done
done

# Each refused command line: the program, its arguments, then the error line
# expected. Each ends the program with status 2, nothing on standard output,
# and the error line and the hint to --help on standard error.
refused=(
  "brimo|--frobnicate|brimo: Unknown option 'frobnicate'."
  "brimo|-platform offscreen|brimo: Unknown option 'platform'."
  "brimo|--version=2|brimo: Unexpected value after '--version'."
  "brimo|document.txt|brimo: Unexpected argument 'document.txt': brimo takes none."
  "brimo|--help extra|brimo: Unexpected argument 'extra': brimo takes none."
  "brimo-bench|--frobnicate|brimo-bench: Unknown option 'frobnicate'."
  "brimo-bench|-platform|brimo-bench: Missing value after '-platform'."
  "brimo-bench|document.txt|brimo-bench: Unexpected argument 'document.txt': brimo-bench takes none."
  "brimo-bench|-reverse extra|brimo-bench: Unexpected argument 'extra': brimo-bench takes none."
)
for case in "${refused[@]}"; do
  IFS='|' read -r name words expected <<<"$case"
  program=$brimo
  [ "$name" = brimo ] || program=$bench
  read -r -a arguments <<<"$words"
  run_without_display "$program" "${arguments[@]}"
  [ "$status" -eq 2 ] || fail "$name $words: status $status, not 2"
  [ ! -s "$out" ] || fail "$name $words wrote to stdout: $(cat "$out")"
  [ "$(head -n 1 "$err")" = "$expected" ] ||
    fail "$name $words: the error line is '$(head -n 1 "$err")', not '$expected'"
  [ "$(sed -n 2p "$err")" = "$name: Run $name --help for the usage." ] ||
    fail "$name $words: the second line is '$(sed -n 2p "$err")', not the hint to --help"
  [ "$(wc -l <"$err")" -eq 2 ] || fail "$name $words: more than the error and the hint: $(cat "$err")"
done

# brimo-bench leaves Qt's own options to Qt: with the offscreen platform
# named on its command line it shows its window without a display (and is
# ended after a while, as nothing there can press Exit).
for words in "-platform offscreen" "--platform offscreen" "-style Fusion -reverse -platform offscreen"; do
  read -r -a arguments <<<"$words"
  run_without_display timeout 3 "$bench" "${arguments[@]}"
  [ "$status" -eq 124 ] || fail "brimo-bench $words ended with status $status: $(cat "$err")"
done

# Without a display to show the window on, the program says so and how to
# get one, where Qt would abort with advice to reinstall it. Each case: the
# environment, then what the message says of it.
no_display=(
  "-u DISPLAY|DISPLAY is not set, WAYLAND_DISPLAY is not set"
  "DISPLAY=:9999|DISPLAY is \":9999\", WAYLAND_DISPLAY is not set"
)
for case in "${no_display[@]}"; do
  read -r -a environment <<<"${case%%|*}"
  status=0
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${environment[@]}" "$brimo" >"$out" 2>"$err" ||
    status=$?
  [ "$status" -eq 1 ] || fail "${case%%|*}: status $status, not 1"
  grep -qF "brimo: no display was found to show the window on (${case#*|})." "$err" ||
    fail "${case%%|*}: no message naming what was looked at: $(cat "$err")"
  for advice in DISPLAY=:0 WAYLAND_DISPLAY 'ssh -X'; do
    grep -qF -- "$advice" "$err" || fail "${case%%|*}: the message does not mention $advice"
  done
  ! grep -q Reinstalling "$err" || fail "${case%%|*}: Qt's advice to reinstall was shown"
done

# Qt's platform comes from the environment: without a display, the offscreen
# platform still shows the program (it is ended after a while, as nothing
# there can press Exit).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$brimo" >/dev/null 2>"$err" ||
  status=$?
[ "$status" -eq 124 ] ||
  fail "with QT_QPA_PLATFORM=offscreen the program ended with status $status: $(cat "$err")"

# With no argument, the program shows its window in the X server and ends
# with Exit.
start_brimo "$brimo"
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "Exit: the program ended with status $status"

[ "$failures" -eq 0 ] || exit 1
echo "the command line is read as documented"
