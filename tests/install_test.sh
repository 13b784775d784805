#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, and checks what a desktop expects of an installed program.
#
# usage: install_test.sh <build directory> <application id> <driver directory, relative>
#                        <driver directory, absolute, as configured>
#                        <configuration directory, relative> <bench application id>
set -euo pipefail
build=$1 app_id=$2 driver_dir=$3 driver_full_dir=$4 sysconf_dir=$5 bench_app_id=$6
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$prefix/usr/$1" ] || fail "not installed: $1"; }

expect_file bin/brimo
expect_file bin/brimo-bench
expect_file bin/brimo-io
expect_file "$driver_dir/simulated/libzkbrimo.so"
if [ "$(uname -m)" = x86_64 ]; then
  expect_file "$driver_dir/libzkbrimo.so"
  # The port policy as shipped, below this prefix, where there is none; an
  # administrator's own is kept.
  policy=$prefix/usr/$sysconf_dir/brimo/ports
  grep -qx '0-FFFF rw' "$policy" 2>/dev/null || fail "the shipped port policy is not at $policy"
  echo '378-37A rw' >"$policy"
  cmake --install "$build" --prefix "$prefix/usr" >/dev/null
  [ "$(cat "$policy")" = '378-37A rw' ] || fail "installing again replaced $policy"
fi
# The program finds its driver through an absolute RUNPATH, which the loader
# honours also when the program runs with file capabilities.
for program in brimo brimo-io; do
  runpath=$(readelf -d "$prefix/usr/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "$driver_full_dir" ] ||
    fail "$program's RUNPATH is '$runpath', not '$driver_full_dir'"
done
"$(dirname "$0")/runpath_test.sh" "$prefix" >/dev/null ||
  fail "an installed file makes the loader search a relative directory"
expect_file "share/applications/$app_id.desktop"
expect_file "share/metainfo/$app_id.metainfo.xml"
expect_file "share/icons/hicolor/scalable/apps/$app_id.svg"
for size in 16 32; do
  icon="share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  expect_file "$icon"
  [ "$(identify -format '%wx%h' "$prefix/usr/$icon")" = "${size}x${size}" ] ||
    fail "$icon is not $size pixels square"
  colours=$(identify -format '%k' "$prefix/usr/$icon")
  [ "$colours" -le 16 ] || fail "$icon has $colours colours, more than 16"
done

for entry in "$app_id" "$bench_app_id"; do
  desktop-file-validate "$prefix/usr/share/applications/$entry.desktop" ||
    fail "the desktop entry $entry.desktop does not validate"
done
appstreamcli validate --no-net "$prefix/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not validate"
grep -q "^Icon=$app_id\$" "$prefix/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry names another icon"
grep -q "^Exec=brimo-bench\$" "$prefix/usr/share/applications/$bench_app_id.desktop" ||
  fail "the bench's desktop entry does not start brimo-bench"
grep -q '<project_license>MIT</project_license>' "$prefix/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not give the MIT licence"

# The manual pages, compressed as Debian wants them, with nothing man objects
# to; they name the driver directory as configured.
for page in brimo.1 brimo-io.1 brimo-bench.1 brimo-ports.5; do
  manual=share/man/man${page##*.}/$page.gz
  expect_file "$manual"
  gzip -t "$prefix/usr/$manual" || fail "$manual is not gzip-compressed"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/usr/$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $manual: $warnings"
  named=$driver_full_dir/simulated/libzkbrimo.so
  [ "$page" != brimo-ports.5 ] || named=$driver_full_dir/brimo-port-helper
  zgrep -qF "$named" "$prefix/usr/$manual" || fail "$manual does not name $named"
done

# brimo-io's bash completion, where bash-completion finds it by the
# command's name, completes its commands and the values of its options.
completion=share/bash-completion/completions/brimo-io
expect_file "$completion"
completes() {  # the words typed, the last one being completed; files from an empty directory
  mkdir -p "$prefix/empty"
  (cd "$prefix/empty" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _brimo_io
    echo "${COMPREPLY[*]}"' _ "$prefix/usr/$completion" "$@")
}
expect_completions() {  # what they must be, then the words typed
  local expected=$1 got
  shift
  got=$(completes "$@")
  [ "$got" = "$expected" ] || fail "'$*' completes to '$got', not '$expected'"
}
expect_completions "dec hex amp" brimo-io --format ""
expect_completions "read run" brimo-io r
expect_completions "--format --json --log --driver --every --changes --count --help --version -8 -16 -32" \
  brimo-io watch -
expect_completions "--format --json --log --driver --help --version" brimo-io write -8 -
expect_completions "--format --json --log --driver --check --verify --help --version" brimo-io run --
expect_completions "simulated" brimo-io --driver s
expect_completions "sleep sim" brimo-io s
expect_completions "reset" brimo-io sim ""
expect_completions "--help --version" brimo-io sim reset -
expect_file share/doc/brimo/copyright
expect_file share/doc/brimo/changelog.gz

[ "$failures" -eq 0 ] || exit 1
echo "installed files are complete and valid"
