#!/usr/bin/env bash
# Checks the Windows files themselves: brimo.exe is a PE32 GUI program with
# the version record and both icons, brimo-io.exe a PE32 console program;
# none of them carries symbols or debug information or needs a DLL beyond
# Windows' own, and zkbrimo.dll exports the driver functions under their
# plain names.
#
# usage: pe_files_test.sh <brimo.exe> <zkbrimo.dll> <resources directory> <brimo-io.exe>
set -euo pipefail
exe=$1 dll=$2 resources=$3 console_exe=$4
objdump=i686-w64-mingw32-objdump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

headers=$("$objdump" -p "$exe")
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fail "brimo.exe is not PE32"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
  fail "brimo.exe is not a GUI program"
console_headers=$("$objdump" -p "$console_exe")
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$console_headers" ||
  fail "brimo-io.exe is not PE32"
grep -Eq '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)' <<<"$console_headers" ||
  fail "brimo-io.exe is not a console program"

# Both are shipped as linked, with no symbol table and no debug information,
# and need only Windows' own DLLs, which every Windows has.
for file in "$exe" "$dll" "$console_exe"; do
  if grep -qw HAS_SYMS <<<"$("$objdump" -f "$file")"; then
    fail "$(basename "$file") has a symbol table"
  fi
  debug_sections=$("$objdump" -h "$file" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
  [ -z "$debug_sections" ] || fail "$(basename "$file") has debug sections: $debug_sections"
  while read -r imported; do
    case "${imported^^}" in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL) ;;
      *) fail "$(basename "$file") needs $imported, which is not part of Windows" ;;
    esac
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
expected="ZkPortGetLastFailure ZkPortReadPortUchar ZkPortReadPortUlong ZkPortReadPortUshort \
ZkPortRunSteps ZkPortWritePortUchar ZkPortWritePortUlong ZkPortWritePortUshort "
[ "$exports" = "$expected" ] || fail "zkbrimo.dll exports '$exports', not '$expected'"

# The version record: the fixed part (1.0.0.5), the strings of the German
# (Germany) Unicode block, and the translation.
wrestool -x --raw --type=16 "$exe" >"$work/version.bin"
hex=$(od -An -tx1 -v "$work/version.bin" | tr -d ' \n')
fixed=${hex#*bd04effe}
[ "${fixed:8:32}" = "00000100050000000000010005000000" ] ||
  fail "the file and product versions are not 1.0.0.5: ${fixed:8:32}"
[ "$(tail -c 4 "$work/version.bin" | od -An -tx1 | tr -d ' ')" = "0704b004" ] ||
  fail "the translation is not German (Germany), Unicode"
strings -e l "$work/version.bin" >"$work/version.txt"
value_of() { grep -A1 -x "$1" "$work/version.txt" | sed -n 2p; }
grep -qx 040704B0 "$work/version.txt" || fail "no string block for German (Germany), Unicode"
for entry in "FileDescription=Doredi- Zaru V/O Veda (VB)" "ProductName=BRIMO Application" \
    "FileVersion=1.00.0005" "ProductVersion=1.00.0005" "CompanyName=The Brimo project" \
    "LegalCopyright=(C) 2026 the Brimo developers"; do
  key=${entry%%=*}
  [ "$(value_of "$key")" = "${entry#*=}" ] || fail "$key is '$(value_of "$key")', not '${entry#*=}'"
done

# Icon 1 is the executable's own (a window), icon 2 the program icon; each
# holds 32- and 16-pixel pictures in 16 colours, as drawn.
for icon in 1:window 2:brimo; do
  wrestool -x --type=14 --name="${icon%%:*}" "$exe" >"$work/icon.ico"
  source_icon="$resources/${icon#*:}.ico"
  for image in 0 1; do
    description=$(identify "$work/icon.ico[$image]")
    size=$([ "$image" -eq 0 ] && echo 32x32 || echo 16x16)
    grep -q " $size .*4-bit" <<<"$description" || fail "icon ${icon} image $image: $description"
    [ "$(convert "$work/icon.ico[$image]" rgba:- | md5sum)" = \
      "$(convert "$source_icon[$image]" rgba:- | md5sum)" ] ||
      fail "icon ${icon} image $image differs from $source_icon"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "brimo.exe, brimo-io.exe and zkbrimo.dll are as they should be"
