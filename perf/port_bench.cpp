// The program's own work per port access, beside the driver call it wraps:
// the whole read path ("&H300" in, "&HFF" out) and write path with the
// simulated driver, the bound driver call, and the bare function pointer.
// Also the first access (load and look-up) against later ones, and one
// access to the simulated I/O space itself, shared by the user's processes
// (perf/run.sh gives it a runtime directory of its own) or private.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "allocation_counter.h"
#include "io_space.h"
#include "space_layout.h"
#include "port/port_driver.h"
#include "port/port_transfer.h"

namespace {

using brimo::port::LibraryPortDriver;
using brimo::port::TransferWidth;
using brimo::port::DisplayFormat;

LibraryPortDriver& SimulatedDriver() {
  static LibraryPortDriver driver(SIMULATED_DRIVER);
  static const bool ready = (driver.WritePortUchar(0x300, 0xFF), true);
  (void)ready;
  return driver;
}

// Heap allocations per iteration, as a counter beside the time.
class AllocationsPerIteration {
 public:
  explicit AllocationsPerIteration(benchmark::State& state)
      : state_(state), before_(heap_allocations.load()) {}
  ~AllocationsPerIteration() {
    state_.counters["allocs"] = benchmark::Counter(
        static_cast<double>(heap_allocations.load() - before_), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long before_;
};

void ReadPath(benchmark::State& state) {
  LibraryPortDriver& driver = SimulatedDriver();
  AllocationsPerIteration allocations(state);
  for (auto _ : state) {
    std::string shown = ReadPort(driver, "&H300", TransferWidth::kByte, DisplayFormat::kHex);
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(ReadPath);

void WritePath(benchmark::State& state) {
  LibraryPortDriver& driver = SimulatedDriver();
  AllocationsPerIteration allocations(state);
  for (auto _ : state) WritePort(driver, "&H300", "&HFF", TransferWidth::kByte);
}
BENCHMARK(WritePath);

void BoundDriverRead(benchmark::State& state) {
  LibraryPortDriver& driver = SimulatedDriver();
  for (auto _ : state) benchmark::DoNotOptimize(driver.ReadPortUchar(0x300));
}
BENCHMARK(BoundDriverRead);

void BareDriverRead(benchmark::State& state) {
  SimulatedDriver();
  void* library = dlopen(SIMULATED_DRIVER, RTLD_NOW | RTLD_NOLOAD);
  const auto read = reinterpret_cast<std::uint8_t (*)(std::int32_t)>(
      dlsym(library, "ZkPortReadPortUchar"));
  for (auto _ : state) benchmark::DoNotOptimize(read(0x300));
  dlclose(library);
}
BENCHMARK(BareDriverRead);

// The space's own work per access: lock, device, log entry, change count.
void SpaceAccess(benchmark::State& state, std::unique_ptr<zkbrimo::simulated::IoSpace> space) {
  for (auto _ : state) benchmark::DoNotOptimize(space->Read(0x300, 1));
}
BENCHMARK_CAPTURE(SpaceAccess, Shared, zkbrimo::simulated::IoSpace::OpenUserSpace());
BENCHMARK_CAPTURE(SpaceAccess, Private, zkbrimo::simulated::IoSpace::OpenPrivate("benchmark"));

// What an access pays for its guard against a file cut short under it.
void FaultGuard(benchmark::State& state) {
  int runs = 0;
  auto body = [&runs] { benchmark::DoNotOptimize(++runs); };
  for (auto _ : state) benchmark::DoNotOptimize(zkbrimo::simulated::Guarded(body));
}
BENCHMARK(FaultGuard);

// From an access until a watcher sleeping on the space, as the bench
// window's thread does, is awake again.
void WatcherWakeUp(benchmark::State& state) {
  const auto space = zkbrimo::simulated::IoSpace::OpenUserSpace();
  std::atomic<std::int64_t> woken_at{0};
  std::atomic<bool> stopping{false};
  // Taken before the thread starts, so that it misses no write.
  std::uint32_t seen = space->ChangeCount();
  std::thread watcher([&] {
    while (!stopping.load()) {
      space->WaitForChange(seen);
      seen = space->ChangeCount();
      woken_at.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  });
  for (auto _ : state) {
    // Let the watcher fall asleep first.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    woken_at.store(0);
    const auto start = std::chrono::steady_clock::now();
    space->Write(0x80, 1, 0x42);
    while (woken_at.load() == 0) {
    }
    const std::chrono::steady_clock::time_point woken{
        std::chrono::steady_clock::duration(woken_at.load())};
    state.SetIterationTime(std::chrono::duration<double>(woken - start).count());
  }
  stopping.store(true);
  space->WakeWatchers();
  watcher.join();
}
BENCHMARK(WatcherWakeUp)->UseManualTime()->Iterations(2000);

// A copy of the library under another name is loaded afresh, and unloaded
// again when the binding ends, on every iteration.
void FirstAccess(benchmark::State& state) {
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / "brimo-bench-libzkbrimo.so";
  std::filesystem::copy_file(SIMULATED_DRIVER, copy,
                             std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    LibraryPortDriver driver(copy.string());
    benchmark::DoNotOptimize(driver.ReadPortUchar(0x300));
  }
  std::filesystem::remove(copy);
}
BENCHMARK(FirstAccess);

}  // namespace

BENCHMARK_MAIN();
