#!/usr/bin/env bash
# The program's command line: --help and --version answer without a display;
# anything else is refused with the usage on standard error. After the
# command line is read, the program still makes its QApplication: it shows
# its window in the X server, takes Qt's platform from the environment, and
# without a display says how to get one.
# Run inside with_xvfb.sh.
#
# usage: command_line_test.sh <brimo>
set -euo pipefail
brimo=$1
source "$(dirname "$0")/e2e/window_helpers.sh"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Runs the program with no display of any kind; sets status, out and err.
run_without_display() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brimo" "$@" >"$out" 2>"$err" ||
    status=$?
}

for option in --version -v; do
  run_without_display "$option"
  [ "$status" -eq 0 ] || fail "$option: status $status, stderr: $(cat "$err")"
  [ "$(cat "$out")" = "brimo 1.00.0005" ] || fail "$option printed '$(cat "$out")'"
  [ ! -s "$err" ] || fail "$option wrote to stderr: $(cat "$err")"
done

for option in --help -h; do
  run_without_display "$option"
  [ "$status" -eq 0 ] || fail "$option: status $status, stderr: $(cat "$err")"
  head -n 1 "$out" | grep -Eq '^Usage: .*brimo \[options\]$' ||
    fail "$option printed no usage line: $(head -n 1 "$out")"
  for line in '-h, --help' '-v, --version'; do
    grep -qF -- "$line" "$out" || fail "$option does not list $line"
  done
  [ ! -s "$err" ] || fail "$option wrote to stderr: $(cat "$err")"
done

# Each refused command line: its arguments, then the error line expected.
refused=(
  "--frobnicate|brimo: Unknown option 'frobnicate'."
  "-platform offscreen|brimo: Unknown option 'platform'."
  "--version=2|brimo: Unexpected value after '--version'."
  "document.txt|brimo: Unexpected argument 'document.txt': brimo takes none."
  "--help extra|brimo: Unexpected argument 'extra': brimo takes none."
)
for case in "${refused[@]}"; do
  read -r -a arguments <<<"${case%%|*}"
  run_without_display "${arguments[@]}"
  [ "$status" -ne 0 ] || fail "${case%%|*}: status 0"
  [ ! -s "$out" ] || fail "${case%%|*} wrote to stdout: $(cat "$out")"
  [ "$(head -n 1 "$err")" = "${case#*|}" ] ||
    fail "${case%%|*}: the error line is '$(head -n 1 "$err")', not '${case#*|}'"
  grep -q '^Usage: ' "$err" || fail "${case%%|*}: no usage on stderr"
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
