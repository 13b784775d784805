#!/usr/bin/env bash
# brimo-io's manual page and the README say what the program does: the
# manual's synopsis holds every usage that --help gives from the program's
# table of commands, and every example of brimo-io in either names its
# driver and runs as it stands, against the simulated PC (a space of the
# test's own), with status 0.
#
# usage: brimo_io_docs_test.sh <brimo-io of the build tree> <brimo-io.1 as built> <README.md>
set -euo pipefail
program=$(realpath "$1") manual=$(realpath "$2") readme=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
squeezed() { tr -s ' ' | sed 's/ \.\.\./.../g; s/^ //; s/ $//'; }

# The usages, as --help gives them, in the manual's synopsis.
synopsis=$(MANWIDTH=1000 man -l -E ascii "$manual" 2>/dev/null |
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | squeezed)
usages=$("$program" --help | sed -n '/^Commands:/,/^$/p' |
  grep -E '^  [a-z]' | squeezed)
[ -n "$usages" ] || fail "--help gives no usage"
while IFS= read -r usage; do
  grep -qxF -e "brimo-io [OPTIONS] $usage" -e "brimo-io $usage" <<<"$synopsis" ||
    fail "the manual's synopsis lacks: $usage"
done <<<"$usages"

# The examples: the manual's between .EX and .EE, the README's in fenced
# or indented blocks, each line that starts with brimo-io.
{
  sed -n '/^\.EX/,/^\.EE/p' "$manual" | sed 's/\\-/-/g'
  { sed -n '/^```/,/^```/p' "$readme"; grep -E '^    ' "$readme" | sed 's/^    //'; } |
    sed 's/^\$ //'
} | grep -E '^brimo-io ' >"$work/examples" || true
[ -s "$work/examples" ] || fail "no example of brimo-io was found"
# The script the manual's examples run, from its example block.
sed -n '/^# uart.txt/,/^\.EE/p' "$manual" | sed '$d' >"$work/uart.txt"

mkdir -m 700 "$work/runtime" "$work/bin"
ln -s "$program" "$work/bin/brimo-io"
while IFS= read -r example; do
  # Ports are the driver's to choose: an example that does not name its
  # driver would use whatever the reader's machine finds.
  case "$example" in
    *" --driver simulated "* | "brimo-io sim reset"* | "brimo-io --"[hv]*) ;;
    # A policy file is the administrator's, not the example's.
    "brimo-io policy"*) continue ;;
    *) fail "the example does not name its driver: $example" ;;
  esac
  status=0
  # From the build tree, --driver simulated is the simulated driver built
  # beside the program.
  # A watch runs until Ctrl+C, which ends it with status 0.
  (cd "$work" && PATH=$work/bin:$PATH XDG_RUNTIME_DIR=$work/runtime \
    timeout --preserve-status -s INT 3 bash -c "$example" >"$work/out" 2>"$work/err" </dev/null) ||
    status=$?
  [ "$status" -eq 0 ] || fail "the example exited with status $status: $example: $(cat "$work/err")"
done <"$work/examples"

[ "$failures" -eq 0 ] || exit 1
echo "the manual's synopsis and $(wc -l <"$work/examples") examples agree with brimo-io"
