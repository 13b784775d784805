// Runs of port accesses and pauses at the hardware's pace (ZkPortRunSteps),
// shared by the drivers and the port helper: the helper makes them for the
// hardware driver, the simulated driver and the hardware driver's own path
// make them in process, and a run behaves the same whoever makes it.
//
// A pause waits for an absolute deadline, the previous step's time plus its
// length, so that the time between two accesses is the run's and not the
// scheduler's: a late wake-up shortens the next pause instead of adding up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zkbrimo.h"

namespace zkbrimo {

enum class StepKind : std::uint8_t {
  kRead = ZK_STEP_READ,
  kWrite = ZK_STEP_WRITE,
  kExpect = ZK_STEP_EXPECT,
  kPause = ZK_STEP_PAUSE,
};

struct Step {
  StepKind kind;
  int bytes;             // 1, 2 or 4; 0 for a pause
  std::int32_t port;     // 0 for a pause
  std::uint32_t value;   // as ZkPortStep's
  std::uint32_t mask;    // expect only
  bool operator==(const Step&) const = default;
};

struct StepResult {
  std::uint32_t value;
  std::int64_t time_ns;  // since 1970-01-01 00:00 UTC
  bool operator==(const StepResult&) const = default;
};

inline constexpr std::size_t kMostSteps = ZK_MOST_STEPS;
inline constexpr auto kLongestPause = std::chrono::microseconds(ZK_LONGEST_PAUSE_US);
inline constexpr auto kRunTimeLimit = std::chrono::microseconds(ZK_RUN_TIME_LIMIT_US);

enum class RunEnd : std::uint8_t {
  kDone = 1,
  kRefused = 2,       // the step at completed was not made; the reason says why
  kPortsRefused = 3,  // the kernel refused the port helper its ports (error)
  kMismatch = 4,      // the expect at completed read something else
  kTimeUp = 5,        // the time limit came before the step at completed
};

struct StepRun {
  RunEnd end = RunEnd::kDone;
  std::uint32_t completed = 0;
  std::uint32_t error = 0;  // kPortsRefused: the errno
  std::string reason;       // kRefused
  // One per step made; for kMismatch, one more: the expect's.
  std::vector<StepResult> results;
  bool operator==(const StepRun&) const = default;
};

// What a step is not allowed to do.
struct StepRefusal {
  RunEnd end;  // kRefused or kPortsRefused
  std::uint32_t error;
  std::string reason;
};

// Who makes a run's accesses: the kernel's instructions, the helper's seam
// or the simulated space.
class StepPorts {
 public:
  virtual ~StepPorts() = default;
  // nullopt when the access of step (a read, write or expect) may be made.
  virtual std::optional<StepRefusal> Refusal(const Step& step) = 0;
  // An exception from either is a refusal of that access, which it did not
  // make.
  virtual std::uint32_t In(std::uint16_t port, int bytes) = 0;
  virtual void Out(std::uint16_t port, int bytes, std::uint32_t value) = 0;
};

// Why the step is not well formed (kind, width, value, mask and pause as
// ZkPortStep says), or nullopt. The port's range is not looked at.
std::optional<std::string> StepFault(const Step& step);

// Makes well-formed steps in order until one is refused or does not match,
// or the time limit comes: never before the first step, so every call makes
// progress, and never in the middle of a pause, so a run lasts at most the
// limit and one access.
StepRun RunSteps(const std::vector<Step>& steps, StepPorts& ports);

// ZkPortRunSteps of a driver whose runs run makes: checks the caller's
// steps, runs those before the first one that is not well formed or whose
// access is outside the I/O space, and fails at that one. run gives
// kRefused, kMismatch, kTimeUp or kDone, never kPortsRefused.
using StepRunner = StepRun (*)(const std::vector<Step>& steps);
std::int32_t RunStepsForCaller(const ZkPortStep* steps, std::int32_t count,
                               ZkPortStepResult* results, std::int32_t* completed,
                               StepRunner run);

}  // namespace zkbrimo
