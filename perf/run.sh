#!/usr/bin/env bash
# Builds the benchmarks in a Release build and prints a table of the figures.
# usage: perf/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev xvfb

cmake -S . -B build-perf -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMO_BUILD_TESTS=OFF \
  -DBRIMO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-perf >/dev/null || { cmake --build build-perf; exit 1; }

json=$(mktemp) helper_json=$(mktemp) runtime=$(mktemp -d)
trap 'rm -rf "$json" "$helper_json" "$runtime"' EXIT
# The simulated driver shares its space through a runtime directory of the
# benchmark's own.
XDG_RUNTIME_DIR=$runtime build-perf/perf/port_bench --benchmark_format=json \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >"$json" 2>/dev/null
build-perf/perf/port_helper_bench --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$helper_json" 2>/dev/null
io=$(build-perf/perf/io_bench build-perf/src/io/brimo-io build-perf/perf/minimal_driver_read \
  "$PWD/build-perf/drivers/simulated" build-perf/drivers/hardware/libzkbrimo.so \
  build-perf/perf/brimo_stand_in_port_helper build-perf/perf/librefuse_port_grants.so)
startup=$(tests/with_xvfb.sh build-perf/perf/startup_bench 15 \
  "brimo=$PWD/build-perf/src/brimo" "minimal=$PWD/build-perf/perf/minimal_qt_widgets" \
  "blank=$PWD/build-perf/perf/blank_qt_window")

python3 - "$json" "$startup" "$helper_json" "$io" <<'PY'
import json, sys
results = {b["run_name"]: b for f in (sys.argv[1], sys.argv[3])
           for b in json.load(open(f))["benchmarks"] if b.get("aggregate_name") == "median"}
def ns(name): return results[name]["real_time"]
print("| Measure | Median | Note |")
print("|---|---|---|")
bare = ns("BareDriverRead")
for name, label in (("ReadPath", 'read path ("&H300" in, "&HFF" out)'),
                    ("WritePath", 'write path ("&HFF" to "&H300")')):
    print(f"| {label} | {ns(name):.1f} ns | program's own work {ns(name) - bare:.1f} ns, "
          f"{results[name]['allocs']:.0f} heap allocations |")
print(f"| bound driver call (byte read) | {ns('BoundDriverRead'):.1f} ns | |")
print(f"| bare driver call (byte read) | {bare:.1f} ns | function pointer from dlsym; the simulated "
      f"driver's space shared through XDG_RUNTIME_DIR |")
print(f"| one access to the shared simulated space (byte read) | {ns('SpaceAccess/Shared'):.1f} ns | "
      f"the space's own work: lock, device, log entry, change count; a private space "
      f"{ns('SpaceAccess/Private'):.1f} ns |")
print(f"| its guard against a space file cut short | {ns('FaultGuard'):.1f} ns | part of the access "
      f"above |")
print(f"| a watcher woken by an access | {ns('WatcherWakeUp/iterations:2000/manual_time') / 1000:.1f} µs "
      f"| from the write until a thread asleep on the space runs again: the bench window's "
      f"thread, which then has the window repaint and lets 20 ms pass before it looks again |")
print(f"| first access (load, look up, unload) | {ns('FirstAccess') / 1000:.1f} µs | "
      f"{ns('FirstAccess') / ns('BoundDriverRead'):.0f} times a later access |")
trip = ns("HelperRoundTrip")
idle = ns("HelperRoundTripAfterIdle/iterations:300/manual_time")
print(f"| one access through the port helper (byte read, round trip) | {trip / 1000:.1f} µs | "
      f"accesses back to back, stand-in port instruction; the helper's own work "
      f"{ns('HelperWorkPerRequest'):.0f} ns, a bound driver call {ns('BoundDriverRead'):.0f} ns |")
print(f"| the same, a millisecond after the last access | {idle / 1000:.1f} µs | "
      f"the helper had gone to sleep |")
batched = results["HelperBatchedRead/real_time"]["per_access"] * 1e9
print(f"| one access in a batch through the port helper (byte read) | {batched:.0f} ns | "
      f"4,096 reads a batch, round trip included: {batched - ns('StandInInstruction'):.0f} ns "
      f"beyond the stand-in port instruction itself |")
startup = {line.split()[0]: (float(line.split()[1]), int(line.split()[2]))
           for line in sys.argv[2].splitlines()}
(bt, bm), (mt, mm), (et, em) = startup["brimo"], startup["minimal"], startup["blank"]
print(f"| start-up until the window is shown | {bt:.0f} ms | {bt / mt:.2f} times the "
      f"minimal Qt Widgets program ({mt:.0f} ms); a blank window without text: {et:.0f} ms |")
print(f"| peak memory at start-up | {bm / 1024:.1f} MiB | {bm / mm:.2f} times the minimal "
      f"Qt Widgets program ({mm / 1024:.1f} MiB); a blank window: {em / 1024:.1f} MiB |")
io = {line.split()[0]: float(line.split()[1]) for line in sys.argv[4].splitlines()}
print(f"| one `brimo-io read` process | {io['read_ms']:.2f} ms | {io['read_ms'] / io['minimal_ms']:.2f} "
      f"times a minimal C program that loads the driver and makes one read "
      f"({io['minimal_ms']:.2f} ms); simulated driver |")
print(f"| `brimo-io run`, a 100,000-line script | {io['script_accesses_per_second'] / 1e6:.2f} "
      f"million accesses/s | the whole process, simulated driver, output to /dev/null |")
print(f"| the same through the port helper | {io['helper_accesses_per_second'] / 1e3:.0f} "
      f"thousand accesses/s | the hardware driver, the kernel refusing it the ports; "
      f"the helper's port instruction a stand-in |")
PY
