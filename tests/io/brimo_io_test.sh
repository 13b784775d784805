#!/usr/bin/env bash
# Runs brimo-io as a user does, against the recording test driver, for each
# case of a table (brimo_io_cases.txt): the command line, standard input
# and environment, then exactly what must come out on standard output and
# standard error, the driver calls made (none unless listed), the log file
# and the exit status. Times in the output are compared as TIME, once they
# have shown to be ISO 8601 with milliseconds and the UTC offset.
#
# The table's lines, each case starting with "==":
#   == what the case shows          only linux | only windows: where it runs
#   $ WORDS                         the command line, in shell quoting;
#                                   @LOG@ and @SCRIPT@ name files of the case,
#                                   @DIR@ its directory (the user's alone)
#   env NAME=VALUE                  for brimo-io and the driver
#   link NAME TARGET                a symbolic link in the case's directory
#   driver incomplete               the driver without ZkPortWritePortUlong
#   < TEXT   <\ TEXT                script text, as printf %b writes it: a
#                                   line, or (<\) text without a line end;
#                                   on standard input or in @SCRIPT@
#   > LINE   >~ REGEX               standard output, line by line
#   ! LINE   !~ REGEX               standard error, line by line
#   call FUNCTION PORT VALUE        the driver calls, in order (hex)
#   log LINE   log-before LINE      the log after the run; before it
#   exit N
#
# usage: brimo_io_test.sh <brimo-io> <recording driver> <incomplete driver> <cases> [wine]
set -euo pipefail
program=$(realpath "$1") recording=$(realpath "$2") incomplete=$(realpath "$3")
cases=$(realpath "$4") platform=${5:-linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0 ran=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Each driver in a directory of its own; on Windows, beside a copy of the
# program, where it is looked for.
for driver in recording incomplete; do
  mkdir -p "$work/$driver"
  if [ "$platform" = wine ]; then
    cp "${!driver}" "$work/$driver/zkbrimo.dll"
    cp "$program" "$work/$driver/brimo-io.exe"
  else
    cp "${!driver}" "$work/$driver/libzkbrimo.so"
  fi
done
# Each case has a time limit of its own, so that a case that hangs is named
# and the rest still run. Wine takes seconds to start a program.
case_seconds=20
[ "$platform" != wine ] || case_seconds=60
run_program() {  # driver, then the words; in a subshell, which it becomes
  local driver=$1
  shift
  if [ "$platform" = wine ]; then
    exec timeout -k 5 "$case_seconds" wine "$work/$driver/brimo-io.exe" "$@"
  else
    LD_LIBRARY_PATH="$work/$driver" exec timeout -k 5 "$case_seconds" "$program" "$@"
  fi
}
# A path as the program is given it: Wine's drive Z: is the root.
path_for_program() {
  if [ "$platform" = wine ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

time_pattern='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'

# Compares a file's lines with the expected ones; an expected line that
# starts with "~" is a regular expression for its line.
compare_lines() {  # what, file, expected lines...
  local what=$1 file=$2
  shift 2
  local -a actual=()
  # The driver writes its calls in text mode, which on Windows ends lines
  # with CR LF; the program's own output has none.
  local line_end=''
  [ "$what" != "the driver calls" ] || line_end='\r?'
  mapfile -t actual < <(sed -E "s/$time_pattern/TIME/g; s/$line_end\$//" "$file")
  local ok=1 i
  [ "${#actual[@]}" -eq "$#" ] || ok=0
  for ((i = 0; ok && i < $#; i++)); do
    local expected=${*:i+1:1}
    if [ "${expected:0:1}" = "~" ]; then
      [[ "${actual[i]}" =~ ${expected:1} ]] || ok=0
    else
      [ "${actual[i]}" = "${expected:1}" ] || ok=0
    fi
  done
  if [ "$ok" -eq 0 ]; then
    fail "$title: $what differs. Expected:"
    printf '  %s\n' "${@/#?/}" >&2
    echo "  got:" >&2
    printf '  %s\n' "${actual[@]}" >&2
  fi
}

substitute() {  # the case's file names, as the program is given them; quoted for the shell
  local text=$1 log script directory
  log=$(path_for_program "$case_dir/log") script=$(path_for_program "$case_dir/script")
  directory=$(path_for_program "$case_dir")
  if [ "${2:-}" = quoted ]; then
    log=$(printf '%q' "$log") script=$(printf '%q' "$script") directory=$(printf '%q' "$directory")
  fi
  text=${text//@LOG@/"$log"}
  text=${text//@DIR@/"$directory"}
  printf '%s' "${text//@SCRIPT@/"$script"}"
}

run_case() {
  [ -n "$title" ] || return 0
  if [ -n "$only" ] && [ "$only" != "$platform" ] &&
     ! { [ "$only" = windows ] && [ "$platform" = wine ]; }; then
    return 0
  fi
  ran=$((ran + 1))
  case_dir=$work/case
  rm -rf "$case_dir" && mkdir -m 700 "$case_dir"
  : >"$case_dir/calls"
  local link
  for link in "${links[@]}"; do ln -s "${link#* }" "$case_dir/${link%% *}"; done
  printf '%b' "$input" >"$case_dir/script"
  if [ ${#log_before[@]} -gt 0 ]; then printf '%s\n' "${log_before[@]}" >"$case_dir/log"; fi
  local -a words=() environment=()
  eval "words=($(substitute "$command_line" quoted))"
  local variable
  for variable in "${case_env[@]}"; do environment+=("$(substitute "$variable")"); done
  environment+=("BRIMO_TEST_CALL_LOG=$(path_for_program "$case_dir/calls")")
  local stdin=$case_dir/script
  [[ "$command_line" != *@SCRIPT@* ]] || stdin=/dev/null
  local status=0
  # The shell's own word on a program that crashed goes nowhere.
  {
    (cd "$case_dir" && export "${environment[@]}" &&
      run_program "$driver" "${words[@]}" <"$stdin" >"$case_dir/out" 2>"$case_dir/err") ||
      status=$?
  } 2>/dev/null
  local -a substituted=()
  local line
  for line in "${out[@]}"; do substituted+=("$(substitute "$line")"); done
  compare_lines "standard output" "$case_dir/out" "${substituted[@]}"
  substituted=()
  for line in "${err[@]}"; do substituted+=("$(substitute "$line")"); done
  compare_lines "standard error" "$case_dir/err" "${substituted[@]}"
  compare_lines "the driver calls" "$case_dir/calls" "${calls[@]}"
  if [ ${#log[@]} -gt 0 ]; then
    compare_lines "the log" "$case_dir/log" "${log[@]}"
  elif [ -e "$case_dir/log" ] && [ ${#log_before[@]} -eq 0 ]; then
    fail "$title: a log was written: $(cat "$case_dir/log")"
  fi
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    fail "$title: brimo-io had not ended after $case_seconds s, and was ended"
  elif [ "$status" != "$expected_status" ]; then
    fail "$title: exit status $status, not $expected_status"
  fi
}

title=""
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "== "*)
      run_case
      title=${line#== } only="" command_line="" input="" driver=recording expected_status=0
      case_env=() links=() out=() err=() calls=() log=() log_before=()
      if [[ "$title" =~ \ +only\ (linux|windows)$ ]]; then
        only=${BASH_REMATCH[1]}
        title=${title%%  *only*}
      fi
      ;;
    "\$" | "\$ "*) command_line=${line#\$} ;;
    "env "*) case_env+=("${line#env }") ;;
    "link "*) links+=("${line#link }") ;;
    "driver "*) driver=${line#driver } ;;
    "<") input+="\\n" ;;
    "< "*) input+="${line#< }\\n" ;;
    "<\\ "*) input+="${line#<\\ }" ;;
    "> "*) out+=("=${line#> }") ;;
    ">~ "*) out+=("~${line#>~ }") ;;
    "! "*) err+=("=${line#! }") ;;
    "!~ "*) err+=("~${line#!~ }") ;;
    "call "*) calls+=("=${line#call }") ;;
    "log "*) log+=("=${line#log }") ;;
    "log-before "*) log_before+=("${line#log-before }") ;;
    "exit "*) expected_status=${line#exit } ;;
    "#"* | "") ;;
    *) fail "the table has a line that says nothing: $line" ;;
  esac
done <"$cases"
run_case

[ "$ran" -gt 0 ] || fail "no case ran"
[ "$failures" -eq 0 ] || exit 1
echo "$ran cases of brimo-io's command lines and scripts give exactly what they must"
