/*
 * Implements the library-backed port driver: every public access goes through Binding::Call, which
 * binds the function slot on first use (loading the library if needed), runs it inside CallDriver
 * so that any thrown exception becomes a DriverError, and then asks the optional status function
 * whether the access failed. A load or lookup failure resets the whole binding, so the next call
 * starts from the file again. A run of steps is translated into the driver's ZkPortStep array,
 * passed to the optional run function in one call, and its counts and end code are checked before
 * being turned into a DriverRun.
 */
#include "port/port_driver.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "port/driver_choice.h"
#include "port/shared_library.h"
#include "zkbrimo.h"

namespace brimo::port {

// The message reads "function of library: reason", while the parts stay available one by one for
// callers that report them separately.
DriverError::DriverError(Kind kind, std::string library, std::string function,
                         std::int32_t port, std::string reason)
    : std::runtime_error(function + " of " + library + ": " + reason),
      kind_(kind),
      library_(std::move(library)),
      function_(std::move(function)),
      port_(port),
      reason_(std::move(reason)) {}

// These keep the limits in port_driver.h equal to those in the driver's header, so a build against
// a header with other limits fails to compile.
static_assert(kMostStepsPerCall == ZK_MOST_STEPS);
static_assert(kLongestPausePerCall.count() == ZK_LONGEST_PAUSE_US);
static_assert(kRunTimeLimit.count() == ZK_RUN_TIME_LIMIT_US);

// The base driver has no run function, so callers make each step through the six single accesses.
std::optional<DriverRun> PortDriver::RunSteps(const std::vector<PortStep>&) {
  return std::nullopt;
}

namespace {

constexpr const char* kRunStepsFunction = "ZkPortRunSteps";

// Turns one step into the driver's form. Pauses return early, so their bytes and port stay zero.
ZkPortStep DriverStep(const PortStep& step) {
  ZkPortStep given{};
  switch (step.kind) {
    case PortStep::Kind::kRead: given.kind = ZK_STEP_READ; break;
    case PortStep::Kind::kWrite:
      given.kind = ZK_STEP_WRITE;
      given.value = step.value;
      break;
    case PortStep::Kind::kExpect:
      // An expect of no bits always matches: to the driver, a read.
      given.kind = step.mask == 0 ? ZK_STEP_READ : ZK_STEP_EXPECT;
      // Only the compared bits are passed: value 0x1F under mask 0x0F is given as 0x0F.
      given.value = step.value & step.mask;
      given.mask = step.mask;
      break;
    case PortStep::Kind::kPause:
      given.kind = ZK_STEP_PAUSE;
      given.value = static_cast<std::uint32_t>(step.pause.count());
      return given;
  }
  given.bytes = static_cast<std::uint8_t>(step.bytes);
  given.port = step.port;
  return given;
}

}  // namespace

// Each function slot stays null until its first call binds it. run_steps_sought tells "not yet
// looked up" apart from "looked up and absent", because a null run_steps means either.
struct LibraryPortDriver::Binding {
  std::string file;
  std::optional<SharedLibrary> library;
  decltype(&ZkPortReadPortUchar) read_uchar = nullptr;
  decltype(&ZkPortReadPortUshort) read_ushort = nullptr;
  decltype(&ZkPortReadPortUlong) read_ulong = nullptr;
  decltype(&ZkPortWritePortUchar) write_uchar = nullptr;
  decltype(&ZkPortWritePortUshort) write_ushort = nullptr;
  decltype(&ZkPortWritePortUlong) write_ulong = nullptr;
  decltype(&ZkPortGetLastFailure) last_failure = nullptr;
  decltype(&ZkPortRunSteps) run_steps = nullptr;
  bool run_steps_sought = false;

  void OpenLibrary(const char* function, std::int32_t port) {
    try {
      // On any load failure the optional is reset, so the binding is left with no library and the
      // next call tries to load again.
      library.emplace().Load(file);
    } catch (const LibraryNotFound& e) {
      library.reset();
      // The user may not know that there is a simulated PC to choose.
      std::string reason = e.what();
      // The hint is added only when there is one to give.
      if (const std::string hint = SimulatedDriverHint(); !hint.empty()) reason += "; " + hint;
      throw DriverError(DriverError::Kind::kLibraryNotLoaded, file, function, port, reason);
    } catch (const std::runtime_error& e) {
      library.reset();
      throw DriverError(DriverError::Kind::kLibraryNotLoaded, file, function, port, e.what());
    }
    // The status function is optional: a library without it is trusted.
    std::string absent;
    // A missing status function leaves last_failure null, and CheckStatus then passes every call.
    // The reason for its absence is not used.
    last_failure = reinterpret_cast<decltype(last_failure)>(
        library->Find("ZkPortGetLastFailure", &absent));
  }

  // Forgets every function found, and unloads the library.
  void LetGo() {
    // Every slot points into the library being unloaded, so all of them are cleared with it, and
    // the run function is to be looked up again.
    read_uchar = nullptr;
    read_ushort = nullptr;
    read_ulong = nullptr;
    write_uchar = nullptr;
    write_ushort = nullptr;
    write_ulong = nullptr;
    last_failure = nullptr;
    run_steps = nullptr;
    run_steps_sought = false;
    library.reset();
  }

  template <typename Function>
  void Bind(Function*& slot, const char* function, std::int32_t port) {
    // When the function is missing, the whole library is let go, not just this slot, so the next
    // call reloads the file.
    if (!library) OpenLibrary(function, port);
    std::string reason;
    void* address = library->Find(function, &reason);
    if (address == nullptr) {
      LetGo();
      throw DriverError(DriverError::Kind::kFunctionMissing, file, function, port, reason);
    }
    slot = reinterpret_cast<Function*>(address);
  }

  void CheckStatus(const char* function, std::int32_t port) const {
    if (last_failure == nullptr) return;
    // A non-null string from the status function means the last access failed; null means it
    // succeeded.
    if (const char* reason = last_failure()) {
      throw DriverError(DriverError::Kind::kAccessFailed, file, function, port, reason);
    }
  }

  // The driver's own failures are to be reported through its status
  // function; one that throws instead has stopped somewhere inside the
  // access, which may or may not have reached the port.
  template <typename Make>
  auto CallDriver(const char* function, std::int32_t port, Make make) {
    try {
      return make();
    } catch (const std::exception& e) {
      throw DriverError(DriverError::Kind::kDriverFailed, file, function, port, e.what());
    } catch (...) {
      throw DriverError(DriverError::Kind::kDriverFailed, file, function, port,
                        "it threw something that is not an exception");
    }
  }

  // The run function, looked up once per loading of the library; null when
  // the library has none.
  decltype(&ZkPortRunSteps) RunStepsFunction(std::int32_t port) {
    // The lookup happens once per load. LetGo clears run_steps_sought, so after a reload the
    // function is looked up again.
    if (!library) OpenLibrary(kRunStepsFunction, port);
    if (!run_steps_sought) {
      std::string absent;
      run_steps = reinterpret_cast<decltype(run_steps)>(library->Find(kRunStepsFunction, &absent));
      run_steps_sought = true;
    }
    return run_steps;
  }

  DriverRun Run(decltype(&ZkPortRunSteps) run, const std::vector<PortStep>& steps) {
    std::vector<ZkPortStep> given;
    given.reserve(steps.size());
    for (const PortStep& step : steps) given.push_back(DriverStep(step));
    std::vector<ZkPortStepResult> results(steps.size());
    std::int32_t completed = 0;
    // Errors about the whole call name the first step's port, or 0 for an empty run.
    const std::int32_t port = steps.empty() ? 0 : steps.front().port;
    const std::int32_t end = CallDriver(kRunStepsFunction, port, [&] {
      return run(given.data(), static_cast<std::int32_t>(given.size()), results.data(),
                 &completed);
    });
    const auto made = static_cast<std::size_t>(completed);
    const bool stopped = end != ZK_RUN_DONE;
    // The counts must agree with the end code. completed must lie in 0..steps.size(). A stopped
    // run must leave at least one step unmade, and a finished one must make them all. The code
    // must lie in ZK_RUN_DONE..ZK_RUN_TIME_UP. For example, a mismatch reported with 3 of 3 steps
    // made is rejected.
    if (completed < 0 || made > steps.size() || (stopped && made == steps.size()) ||
        (!stopped && made != steps.size()) || end < ZK_RUN_DONE || end > ZK_RUN_TIME_UP) {
      throw DriverError(DriverError::Kind::kDriverFailed, file, kRunStepsFunction, port,
                        "it gave " + std::to_string(end) + " with " + std::to_string(completed) +
                            " of " + std::to_string(steps.size()) + " steps made");
    }
    DriverRun run_made{DriverRun::End::kDone, made, {}, std::nullopt};
    // A mismatch also returns the result of the failing expect. With 5 steps and a mismatch after
    // 2 made, 3 results are copied. The check above ensures that index made still lies inside
    // steps.
    const std::size_t result_count = made + (end == ZK_RUN_MISMATCH ? 1 : 0);
    run_made.results.reserve(result_count);
    for (std::size_t i = 0; i < result_count; ++i) {
      // The driver's nanosecond time counts from the system clock's epoch.
      run_made.results.push_back(
          {results[i].value, std::chrono::system_clock::time_point(
                                 std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::nanoseconds(results[i].time_ns)))});
    }
    switch (end) {
      case ZK_RUN_MISMATCH: run_made.end = DriverRun::End::kMismatch; break;
      case ZK_RUN_TIME_UP: run_made.end = DriverRun::End::kTimeUp; break;
      case ZK_RUN_FAILED: {
        run_made.end = DriverRun::End::kFailed;
        const char* reason = last_failure != nullptr ? last_failure() : nullptr;
        // steps[made] is the step that failed; a stopped run always has made < steps.size().
        run_made.failure.emplace(DriverError::Kind::kAccessFailed, file, kRunStepsFunction,
                                 steps[made].port,
                                 reason != nullptr ? reason : "the driver gave no reason");
        break;
      }
      // ZK_RUN_DONE keeps the kDone set above.
      default: break;
    }
    return run_made;
  }

  template <typename Function, typename... Args>
  auto Call(Function*& slot, const char* function, std::int32_t port, Args... args) {
    // Arguments are captured by reference inside the lambda. The status is asked after the call
    // returns and before its value is handed back, so a failed read throws instead of returning a
    // value.
    if (slot == nullptr) Bind(slot, function, port);
    if constexpr (std::is_void_v<std::invoke_result_t<Function*, std::int32_t, Args...>>) {
      CallDriver(function, port, [&] { slot(port, args...); });
      CheckStatus(function, port);
    } else {
      const auto result = CallDriver(function, port, [&] { return slot(port, args...); });
      CheckStatus(function, port);
      return result;
    }
  }
};

LibraryPortDriver::LibraryPortDriver(std::string library_file)
    : binding_(std::make_unique<Binding>()) {
  binding_->file = std::move(library_file);
}

LibraryPortDriver::~LibraryPortDriver() = default;

std::uint8_t LibraryPortDriver::ReadPortUchar(std::int32_t port) {
  return binding_->Call(binding_->read_uchar, "ZkPortReadPortUchar", port);
}

std::uint16_t LibraryPortDriver::ReadPortUshort(std::int32_t port) {
  return binding_->Call(binding_->read_ushort, "ZkPortReadPortUshort", port);
}

std::uint32_t LibraryPortDriver::ReadPortUlong(std::int32_t port) {
  return binding_->Call(binding_->read_ulong, "ZkPortReadPortUlong", port);
}

void LibraryPortDriver::WritePortUchar(std::int32_t port, std::uint8_t value) {
  binding_->Call(binding_->write_uchar, "ZkPortWritePortUchar", port, value);
}

void LibraryPortDriver::WritePortUshort(std::int32_t port, std::uint16_t value) {
  binding_->Call(binding_->write_ushort, "ZkPortWritePortUshort", port, value);
}

void LibraryPortDriver::WritePortUlong(std::int32_t port, std::uint32_t value) {
  binding_->Call(binding_->write_ulong, "ZkPortWritePortUlong", port, value);
}

bool LibraryPortDriver::RunsStepsItself() {
  // No port is involved here, so any load error names port 0. This call may load the library.
  return binding_->RunStepsFunction(0) != nullptr;
}

std::optional<DriverRun> LibraryPortDriver::RunSteps(const std::vector<PortStep>& steps) {
  const std::int32_t port = steps.empty() ? 0 : steps.front().port;
  const auto run = binding_->RunStepsFunction(port);
  // A library without the run function leaves the caller to make the steps one by one.
  if (run == nullptr) return std::nullopt;
  return binding_->Run(run, steps);
}

}  // namespace brimo::port
