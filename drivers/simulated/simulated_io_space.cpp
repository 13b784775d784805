// A port driver over a simulated I/O space, for machines without port access
// or without the privilege for it: the devices of a small ISA PC
// (io_machine.h), shared by every Brimo program of the user where the
// platform allows (io_space.h).
//
// The space is opened on the first access. When a state file that is not
// ours was found and a fresh space replaced it, the first access says so
// through ZkPortGetLastFailure and is not made, as the interface promises
// for a failed access: the user learns that the machine they see is not the
// one they had, before anything is read from it or written to it; the next
// process finds the fresh space. When the space cannot be shared at all,
// that holds for every process, so the process says why on its standard
// error, once, and its accesses are made on a space of its own.
//
// Runs of steps (ZkPortRunSteps) are made here as the port helper makes
// them (step_run.h), one access at a time under the space's lock.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver_status.h"
#include "io_space_bounds.h"
#include "io_space.h"
#include "step_run.h"
#include "zkbrimo.h"

namespace {

using zkbrimo::simulated::IoSpace;

std::unique_ptr<IoSpace> io_space;
std::string opening_notice;
std::atomic<bool> notice_due{false};

IoSpace& Space() {
  static std::once_flag opened;
  std::call_once(opened, [] {
    io_space = IoSpace::OpenUserSpace();
    opening_notice = io_space->TakeNotice();
    if (!io_space->shared() && !opening_notice.empty()) {
      std::fprintf(stderr, "%s.\n", opening_notice.c_str());
    } else {
      notice_due.store(!opening_notice.empty());
    }
  });
  return *io_space;
}

// Whether the access may be made; records why not otherwise.
bool MayAccess(std::int32_t port, int bytes) {
  zkbrimo::ClearFailure();
  if (!zkbrimo::AccessWithinIoSpace(port, bytes)) return false;
  try {
    Space();
  } catch (const std::exception& e) {
    zkbrimo::SetFailure(std::string("the simulated I/O space could not be made (") + e.what() + ")");
    return false;
  }
  if (notice_due.load(std::memory_order_relaxed) && notice_due.exchange(false)) {
    zkbrimo::SetFailure(opening_notice + ". This access was not made; the next one will be.");
    return false;
  }
  return true;
}

// All ones of the width when the access is not made.
std::uint32_t Read(std::int32_t port, int bytes) {
  const std::uint32_t refused = zkbrimo::WidthMask(bytes);
  if (!MayAccess(port, bytes)) return refused;
  try {
    return io_space->Read(static_cast<std::uint16_t>(port), bytes);
  } catch (const std::exception& e) {
    zkbrimo::SetFailure(e.what());
    return refused;
  }
}

void Write(std::int32_t port, int bytes, std::uint32_t value) {
  if (!MayAccess(port, bytes)) return;
  try {
    io_space->Write(static_cast<std::uint16_t>(port), bytes, value);
  } catch (const std::exception& e) {
    zkbrimo::SetFailure(e.what());
  }
}

// A run's accesses, each on its own under the space's lock, so that other
// programs' accesses interleave with a long run as with single calls.
class SpaceStepPorts final : public zkbrimo::StepPorts {
 public:
  std::optional<zkbrimo::StepRefusal> Refusal(const zkbrimo::Step& step) override {
    if (MayAccess(step.port, step.bytes)) return std::nullopt;
    return zkbrimo::StepRefusal{zkbrimo::RunEnd::kRefused, 0, zkbrimo::LastFailure()};
  }
  std::uint32_t In(std::uint16_t port, int bytes) override { return io_space->Read(port, bytes); }
  void Out(std::uint16_t port, int bytes, std::uint32_t value) override {
    io_space->Write(port, bytes, value);
  }
};

zkbrimo::StepRun RunSteps(const std::vector<zkbrimo::Step>& steps) {
  SpaceStepPorts ports;
  return zkbrimo::RunSteps(steps, ports);
}

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return static_cast<uint8_t>(Read(port, 1));
}

ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return static_cast<uint16_t>(Read(port, 2));
}

ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) { return Read(port, 4); }

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  Write(port, 1, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  Write(port, 2, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  Write(port, 4, value);
}

ZKBRIMO_EXPORT int32_t ZKBRIMO_CALL ZkPortRunSteps(const ZkPortStep* steps, int32_t count,
                                                   ZkPortStepResult* results,
                                                   int32_t* completed) {
  return zkbrimo::RunStepsForCaller(steps, count, results, completed, RunSteps);
}

}  // extern "C"
