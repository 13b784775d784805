#!/usr/bin/env bash
# No program or library of ours may make the loader search the current
# directory: every RUNPATH and RPATH entry of every ELF file under the given
# directories must be an absolute path. The loader reads an empty entry, or
# a relative one, against the current directory.
#
# usage: runpath_test.sh <directory>...
set -euo pipefail
failures=0 checked=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  checked=$((checked + 1))
  while read -r kind path; do
    IFS=: read -r -a entries <<<"$path:"
    for entry in "${entries[@]}"; do
      if [ "${entry:0:1}" != / ]; then
        echo "FAIL: $file: its $kind [$path] has the entry '$entry', which is not an absolute path" >&2
        failures=$((failures + 1))
        break
      fi
    done
  done < <(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p')
done < <(find "$@" -type f -print0)
[ "$checked" -gt 0 ] || { echo "FAIL: no ELF file under $*" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked ELF files, none searches a relative directory"
