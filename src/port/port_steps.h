// Runs of port accesses and pauses, as a script makes them: through the
// driver's own run function when it has one (the port helper then makes a
// whole run in one round trip, keeping the pauses itself), one access per
// call of the six functions otherwise. Either way the steps are made in
// order, each access with its own time, and the run stops at the first
// access that fails or expect that does not match.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "port/port_driver.h"

namespace brimo::port {

struct StepsRun {
  enum class End {
    kDone,      // every step was made
    kFailed,    // the step at stopped_at was not made; failure says why
    kMismatch,  // the expect at stopped_at read something else
    kStopped,   // stop_requested said so before the step at stopped_at
  };
  End end;
  std::size_t stopped_at;  // steps.size() when done
  // results[i] for steps[i], for each step made, pauses included; for
  // kMismatch one more, the expect's, with what it read.
  std::vector<PortStepResult> results;
  std::optional<DriverError> failure;  // kFailed
};

// Makes the steps (reads, writes, expects and pauses of any length; an
// expect compares value & mask). stop_requested is asked before each call
// of the driver's run function and each piece of a pause, so at least every
// ~20 ms and one access: a signal handler's flag stops a run within 50 ms.
// Each pause ends its length after the previous step's time, also when it
// starts a call of the driver, or the run: previous is the time of the
// access before the run, when there was one (a run that goes on from
// another); a pause whose time has already passed is as short as the
// driver allows. A pause longer than the driver takes in one call goes in
// pieces.
StepsRun RunPortSteps(PortDriver& driver, const std::vector<PortStep>& steps,
                      const std::function<bool()>& stop_requested,
                      std::optional<std::chrono::system_clock::time_point> previous = std::nullopt);

}  // namespace brimo::port
