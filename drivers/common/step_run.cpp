/*
 * Checks steps for well-formedness and makes runs of them through a StepPorts, pacing pauses
 * against absolute deadlines on the steady clock. RunStepsForCaller is the exported path: it
 * validates the caller's array, hands the valid steps before the first bad one to a StepRunner,
 * copies the results back and maps the run's end to a ZK_RUN_ code, recording any reason in the
 * per-thread failure. A refusal inside the run outranks a bad step further on, since the run
 * stopped before reaching it.
 */
#include "step_run.h"

#if !defined(_WIN32)
#include <time.h>
#endif

#include <cerrno>
#include <exception>
#include <thread>

#include "driver_status.h"
#include "io_space_bounds.h"

namespace zkbrimo {
namespace {

using Clock = std::chrono::steady_clock;

// A thread that sleeps wakes up late: tens of microseconds on a quiet
// machine, hundreds in a virtual one. A pause sleeps until this long before
// its deadline and waits the rest awake, so that it ends on time; it costs
// at most this much processor time per pause.
constexpr auto kAwakeBeforeDeadline = std::chrono::microseconds(200);

// Sleeps until the deadline, whatever signal interrupts it.
void SleepUntil(Clock::time_point deadline) {
#if defined(_WIN32)
  std::this_thread::sleep_until(deadline);
#else
  // steady_clock is CLOCK_MONOTONIC.
  const auto since_boot = std::chrono::duration_cast<std::chrono::nanoseconds>(
      deadline.time_since_epoch());
  timespec until{};
  // The count splits into whole seconds and the remainder, so 5'250'000'000 ns gives tv_sec 5 and
  // tv_nsec 250'000'000.
  until.tv_sec = static_cast<time_t>(since_boot.count() / 1'000'000'000);
  until.tv_nsec = static_cast<long>(since_boot.count() % 1'000'000'000);
  // With TIMER_ABSTIME a retry after EINTR aims at the same instant, so a signal cannot lengthen
  // the sleep; clock_nanosleep returns the error number itself rather than setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
#endif
}

void WaitUntil(Clock::time_point deadline) {
  // Only a deadline more than 200 µs away is slept toward: a 1000 µs pause sleeps about 800 µs and
  // spins the rest, while a 150 µs pause is spun whole.
  if (deadline - Clock::now() > kAwakeBeforeDeadline) SleepUntil(deadline - kAwakeBeforeDeadline);
  // Returns at once when the deadline has already passed.
  while (Clock::now() < deadline) {
  }
}

}  // namespace

// Returns the first problem found, checking the kind, then a pause's fields, then the width, then
// the fields of each access kind.
std::optional<std::string> StepFault(const Step& step) {
  const auto kind = static_cast<std::uint8_t>(step.kind);
  // The kind is compared as its raw byte, since a caller's value may match no enumerator.
  if (kind < ZK_STEP_READ || kind > ZK_STEP_PAUSE) {
    return "step kind " + std::to_string(kind) + " is none of read (1), write (2), expect (3) "
           "and pause (4)";
  }
  if (step.kind == StepKind::kPause) {
    if (step.bytes != 0 || step.port != 0 || step.mask != 0) {
      return "a pause has no width, port or mask (0 each)";
    }
    if (step.value < 1 || step.value > kLongestPause.count()) {
      return "a pause of " + std::to_string(step.value) + " microseconds is outside 1 to " +
             std::to_string(kLongestPause.count());
    }
    return std::nullopt;
  }
  if (!ValidWidth(step.bytes)) {
    return "an access width of " + std::to_string(step.bytes) + " bytes is none of 1, 2 and 4";
  }
  // For a word the mask is 0xFFFF, so a write of 0x1FFFF has bit 16 outside it and is refused.
  const std::uint32_t width = WidthMask(step.bytes);
  switch (step.kind) {
    case StepKind::kRead:
      if (step.value != 0 || step.mask != 0) return "a read has no value and no mask (0 each)";
      break;
    case StepKind::kWrite:
      if (step.mask != 0) return "a write has no mask (0)";
      if ((step.value & ~width) != 0) {
        return "the value " + HexText(step.value) + " is outside 0 to " + HexText(width) +
               " of a " + AccessName(step.bytes) + " write";
      }
      break;
    case StepKind::kExpect:
      // A nonzero mask within the width, and a value within the mask, make (read & mask) == value
      // attainable; a byte expect with mask 0x0F and value 0x10 is refused.
      if (step.mask == 0 || (step.mask & ~width) != 0) {
        return "an expect's mask " + HexText(step.mask) + " is outside 1 to " + HexText(width) +
               " of its width";
      }
      if ((step.value & ~step.mask) != 0) {
        return "an expect's value " + HexText(step.value) + " has bits outside its mask " +
               HexText(step.mask);
      }
      break;
    // Pauses returned above; this case only completes the switch.
    case StepKind::kPause: break;
  }
  return std::nullopt;
}

StepRun RunSteps(const std::vector<Step>& steps, StepPorts& ports) {
  StepRun run;
  run.results.reserve(steps.size());
  const Clock::time_point start = Clock::now();
  // Times are kept on the steady clock, which is what the deadlines need,
  // and given on the system clock, which is what the user reads.
  const auto to_system = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch() - start.time_since_epoch());
  // to_system is the system clock's reading minus the steady clock's at the start, so adding it to
  // a steady time gives nanoseconds on the system clock.
  const auto stamp = [&](Clock::time_point time) {
    return (time.time_since_epoch() + to_system).count();
  };
  const Clock::time_point limit = start + kRunTimeLimit;
  Clock::time_point previous = start;
  for (const Step& step : steps) {
    if (step.kind == StepKind::kPause) {
      // Counts from the previous step's time, not from now: after an access at t, a 100 µs pause
      // ends at t+100 µs even when reached at t+30 µs.
      const Clock::time_point deadline = previous + std::chrono::microseconds(step.value);
      // Checked before waiting, so a pause that would pass the limit ends the run without
      // sleeping.
      if (deadline > limit) {  // never so for a first step
        run.end = RunEnd::kTimeUp;
        return run;
      }
      WaitUntil(deadline);
      previous = deadline;
      // A pause's result holds 0 and its deadline, not the moment the wait actually ended.
      run.results.push_back({0, stamp(deadline)});
      ++run.completed;
      continue;
    }
    const Clock::time_point now = Clock::now();
    // The limit is checked only once a step has completed, so the first access is always
    // attempted.
    if (run.completed != 0 && now >= limit) {
      run.end = RunEnd::kTimeUp;
      return run;
    }
    // A refusal ends the run with completed pointing at this step and no result added for it.
    if (auto refusal = ports.Refusal(step)) {
      run.end = refusal->end;
      run.error = refusal->error;
      run.reason = std::move(refusal->reason);
      return run;
    }
    // The cast keeps the port's value only within 0 to FFFF, which RunStepsForCaller and
    // DecodeBatch check before a run.
    const auto port = static_cast<std::uint16_t>(step.port);
    std::uint32_t value = 0;
    try {
      if (step.kind == StepKind::kWrite) {
        ports.Out(port, step.bytes, step.value);
      } else {
        // An expect reads like a read; only the comparison below differs.
        value = ports.In(port, step.bytes);
      }
    } catch (const std::exception& e) {
      // The access was not made, so completed stays at this step and no result is added.
      run.end = RunEnd::kRefused;
      run.reason = e.what();
      return run;
    }
    // The time is taken before the access, so the next pause counts from the moment this access
    // started.
    previous = now;
    run.results.push_back({value, stamp(now)});
    // The mismatching read is pushed before returning, giving the one extra result, while
    // completed is left at this step.
    if (step.kind == StepKind::kExpect && (value & step.mask) != step.value) {
      run.end = RunEnd::kMismatch;
      return run;
    }
    ++run.completed;
  }
  run.end = RunEnd::kDone;
  return run;
}

std::int32_t RunStepsForCaller(const ZkPortStep* steps, std::int32_t count,
                               ZkPortStepResult* results, std::int32_t* completed,
                               StepRunner run) {
  // Cleared first so that a count refused below still reports 0 completed and leaves no earlier
  // thread failure behind.
  ClearFailure();
  *completed = 0;
  if (count < 0 || static_cast<std::size_t>(count) > kMostSteps) {
    SetFailure("a run of " + std::to_string(count) + " steps is outside 0 to " +
               std::to_string(kMostSteps));
    return ZK_RUN_FAILED;
  }
  std::vector<Step> checked;
  checked.reserve(static_cast<std::size_t>(count));
  std::optional<std::string> stopper;
  // Stops at the first bad step, keeping every step before it for the run.
  for (std::int32_t i = 0; i < count && !stopper; ++i) {
    const ZkPortStep& given = steps[i];
    const Step step{static_cast<StepKind>(given.kind), given.bytes, given.port, given.value,
                    given.mask};
    // A nonzero reserved field is reported before any fault StepFault would find.
    stopper = given.reserved != 0 ? std::optional<std::string>("a step's reserved field is not 0")
                                  : StepFault(step);
    if (stopper) {
      *stopper = "step " + std::to_string(i + 1) + " is not well formed: " + *stopper;
    } else if (step.kind != StepKind::kPause && !AccessWithinIoSpace(step.port, step.bytes)) {
      // The text AccessWithinIoSpace just recorded becomes the reason for stopping.
      stopper = LastFailure();  // as the six functions say it
    } else {
      checked.push_back(step);
    }
  }
  // Clears what the port check recorded, so that after the run the failure holds only the run's
  // reason or the stopper.
  ClearFailure();
  // When the first step is bad or count is 0 nothing is run, and the default StepRun reads as
  // kDone with no results.
  StepRun made = checked.empty() ? StepRun{} : run(checked);
  for (std::size_t i = 0; i < made.results.size(); ++i) {
    // One entry per result the run made, including a mismatching expect's; the middle field is
    // written 0.
    results[i] = {made.results[i].value, 0, made.results[i].time_ns};
  }
  *completed = static_cast<std::int32_t>(made.completed);
  switch (made.end) {
    case RunEnd::kDone: break;
    case RunEnd::kMismatch: return ZK_RUN_MISMATCH;
    case RunEnd::kTimeUp: return ZK_RUN_TIME_UP;
    case RunEnd::kRefused:
    case RunEnd::kPortsRefused:
      SetFailure(made.reason);
      return ZK_RUN_FAILED;
  }
  // A finished run ahead of a bad step still fails at that step: with 3 steps and step 3 bad, 2
  // complete and ZK_RUN_FAILED is returned with "step 3 is not well formed: …".
  if (!stopper) return ZK_RUN_DONE;
  SetFailure(*stopper);
  return ZK_RUN_FAILED;
}

}  // namespace zkbrimo
