// The port driver for real x86 hardware. Each function makes exactly one in
// or out instruction of its width: a word or double word access is never
// split into byte accesses, which some devices do not survive. A port outside
// the I/O space, or one the process may not use, is refused through
// ZkPortGetLastFailure before any instruction runs.
//
// A process that may have the ports (root, or one holding cap_sys_rawio)
// makes the instruction itself. Any other process goes through the port
// helper beside this library (port_helper.h), which members of Brimo's group
// may run: the driver starts it on the first access the kernel refuses and
// forwards each access to it, one request per call, and each run of steps
// (ZkPortRunSteps) in one batch.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "driver_status.h"
#include "io_space_bounds.h"
#include "port_access_linux.h"
#include "port_helper_session.h"
#include "port_messages.h"
#include "step_run.h"
#include "zkbrimo.h"

namespace {

using zkbrimo::Direction;

// "integrity" or "confidentiality" when the kernel is locked down.
std::string LockdownMode() {
  std::ifstream lockdown("/sys/kernel/security/lockdown");
  std::string modes;
  std::getline(lockdown, modes);
  const std::size_t open = modes.find('[');
  const std::size_t close = modes.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  const std::string mode = modes.substr(open + 1, close - open - 1);
  return mode == "none" ? "" : mode;
}

// The helper is found beside this library, wherever that is: in the build
// tree and in the installed layout alike.
std::string HelperBesideThisLibrary() {
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&ZkPortReadPortUchar), &library) == 0 ||
      library.dli_fname == nullptr) {
    return BRIMO_PORT_HELPER;
  }
  char resolved[PATH_MAX];
  const std::string path =
      realpath(library.dli_fname, resolved) != nullptr ? resolved : library.dli_fname;
  return path.substr(0, path.rfind('/') + 1) + BRIMO_PORT_HELPER;
}

// One helper per process, shared by its threads, one access at a time. The
// lock is held across fork(), so that a child never inherits it locked.
std::mutex helper_lock;
[[maybe_unused]] const int helper_lock_across_fork = pthread_atfork(
    [] { helper_lock.lock(); }, [] { helper_lock.unlock(); }, [] { helper_lock.unlock(); });

zkbrimo::PortHelperSession& Helper() {
  static zkbrimo::PortHelperSession session(HelperBesideThisLibrary(), BRIMO_PORT_GROUP);
  return session;
}

// Why the kernel refused ports when no capability would help: no port I/O
// at all, another error, or lockdown. nullopt when only the capability
// cap_sys_rawio was wanting.
std::optional<std::string> RefusalBeyondPrivilege(int error, std::uint16_t first, int bytes) {
  if (error == ENOSYS || error == EINVAL) return zkbrimo::messages::NoPortIo(error);
  if (error != EPERM) return zkbrimo::messages::KernelRefused(first, bytes, error);
  if (const std::string lockdown = LockdownMode(); !lockdown.empty()) {
    return zkbrimo::messages::LockedDown(lockdown);
  }
  return std::nullopt;
}

// Why the kernel refused the ports to the helper, which holds the capability
// when it is installed as it must be.
std::string HelperRefusal(int error, std::uint16_t first, int bytes) {
  return RefusalBeyondPrivilege(error, first, bytes)
      .value_or(zkbrimo::messages::HelperWithoutCapability(HelperBesideThisLibrary()));
}

// The value read (0 after a write); on failure, all ones of the width, with
// the reason recorded.
std::uint32_t Access(Direction direction, std::int32_t port, int bytes, std::uint32_t value) {
  zkbrimo::ClearFailure();
  const std::uint32_t failed = zkbrimo::WidthMask(bytes);
  if (!zkbrimo::AccessWithinIoSpace(port, bytes)) return failed;
  const auto first = static_cast<std::uint16_t>(port);
  // Made before the lock is taken: making a session takes the lock on the
  // sessions, which fork() takes before helper_lock.
  zkbrimo::PortHelperSession& helper = Helper();
  std::lock_guard<std::mutex> lock(helper_lock);
  if (!helper.Running()) {
    const int error = zkbrimo::GrantPorts(first, bytes);
    if (error == 0) {
      if (direction == Direction::kRead) return zkbrimo::In(first, bytes);
      zkbrimo::Out(first, bytes, value);
      return 0;
    }
    // Refused for want of privilege alone, the helper is asked.
    if (auto refusal = RefusalBeyondPrivilege(error, first, bytes)) {
      zkbrimo::SetFailure(*refusal);
      return failed;
    }
  }
  const auto answer = helper.Transfer({direction, bytes, first, value});
  if (!answer) return failed;
  switch (answer->status) {
    case zkbrimo::AnswerStatus::kDone: return answer->value;
    case zkbrimo::AnswerStatus::kRefused: zkbrimo::SetFailure(answer->reason); break;
    case zkbrimo::AnswerStatus::kPortsRefused:
      zkbrimo::SetFailure(HelperRefusal(static_cast<int>(answer->value), first, bytes));
      break;
  }
  return failed;
}

// A run made by this process itself, which may have the ports.
class KernelStepPorts final : public zkbrimo::StepPorts {
 public:
  std::optional<zkbrimo::StepRefusal> Refusal(const zkbrimo::Step& step) override {
    const auto first = static_cast<std::uint16_t>(step.port);
    const int error = zkbrimo::GrantPorts(first, step.bytes);
    if (error == 0) return std::nullopt;
    return zkbrimo::StepRefusal{
        zkbrimo::RunEnd::kRefused, 0,
        RefusalBeyondPrivilege(error, first, step.bytes)
            .value_or(zkbrimo::messages::KernelRefused(first, step.bytes, error))};
  }
  std::uint32_t In(std::uint16_t port, int bytes) override { return zkbrimo::In(port, bytes); }
  void Out(std::uint16_t port, int bytes, std::uint32_t value) override {
    zkbrimo::Out(port, bytes, value);
  }
};

// Whether this process makes the run itself: it may have the ports of the
// run's first access (the privilege is the process's, for every port), or
// the kernel refused them for more than privilege, which the run then
// reports at that access. A run of pauses alone needs no ports.
bool RunsItself(const std::vector<zkbrimo::Step>& steps) {
  for (const zkbrimo::Step& step : steps) {
    if (step.kind == zkbrimo::StepKind::kPause) continue;
    const auto first = static_cast<std::uint16_t>(step.port);
    const int error = zkbrimo::GrantPorts(first, step.bytes);
    return error == 0 || RefusalBeyondPrivilege(error, first, step.bytes).has_value();
  }
  return true;
}

zkbrimo::StepRun RunSteps(const std::vector<zkbrimo::Step>& steps) {
  zkbrimo::PortHelperSession& helper = Helper();
  std::lock_guard<std::mutex> lock(helper_lock);
  if (!helper.Running() && RunsItself(steps)) {
    KernelStepPorts ports;
    return zkbrimo::RunSteps(steps, ports);
  }
  auto run = helper.TransferBatch(steps);
  if (!run) return {zkbrimo::RunEnd::kRefused, 0, 0, zkbrimo::LastFailure(), {}};
  if (run->end == zkbrimo::RunEnd::kPortsRefused) {
    const zkbrimo::Step& refused = steps[run->completed];
    run->end = zkbrimo::RunEnd::kRefused;
    run->reason = HelperRefusal(static_cast<int>(run->error),
                                static_cast<std::uint16_t>(refused.port), refused.bytes);
    run->error = 0;
  }
  return *run;
}

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return static_cast<uint8_t>(Access(Direction::kRead, port, 1, 0));
}

ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return static_cast<uint16_t>(Access(Direction::kRead, port, 2, 0));
}

ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) {
  return Access(Direction::kRead, port, 4, 0);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  Access(Direction::kWrite, port, 1, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  Access(Direction::kWrite, port, 2, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  Access(Direction::kWrite, port, 4, value);
}

ZKBRIMO_EXPORT int32_t ZKBRIMO_CALL ZkPortRunSteps(const ZkPortStep* steps, int32_t count,
                                                   ZkPortStepResult* results,
                                                   int32_t* completed) {
  return zkbrimo::RunStepsForCaller(steps, count, results, completed, RunSteps);
}

}  // extern "C"
