#!/usr/bin/env bash
# fuzz/run.sh must fail when a target finds a fault: runs it on a target with
# a fault planted on purpose and expects its failure.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
output=$(bash fuzz/run.sh 10 planted_fault 2>&1) || status=$?
if [ "$status" -eq 0 ] || ! grep -q "FAIL: planted_fault fuzzer found a fault" <<<"$output"; then
  echo "$output" >&2
  echo "FAIL: fuzz/run.sh passed a target with a planted fault (status $status)" >&2
  exit 1
fi
echo "fuzz/run.sh fails on a target that finds a fault"
