#!/usr/bin/env bash
# Creates the build's Wine prefix before the Windows tests use it, and waits
# until its Wine server has ended, so that no Wine process outlives the step.
set -euo pipefail
wineboot --init >/dev/null 2>&1
wineserver --wait
