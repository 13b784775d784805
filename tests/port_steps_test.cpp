// Runs of steps: through a driver's own run function, in calls that it can
// take, and one access at a time through the six functions of a driver that
// has none; the same run gives the same results either way.
#include "port/port_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_port_driver.h"
#include "port_steps_helpers.h"

namespace brimo::port {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using End = StepsRun::End;

// A driver with a run function that takes at most most_per_call steps of
// each call, as a driver stopped by its time limit does, and records the
// calls it was given. Reads answer the port's number.
class RunFunctionDriver final : public PortDriver {
 public:
  explicit RunFunctionDriver(std::size_t most_per_call) : most_per_call_(most_per_call) {}
  std::vector<std::vector<PortStep>> calls;

  std::optional<DriverRun> RunSteps(const std::vector<PortStep>& steps) override {
    calls.push_back(steps);
    EXPECT_LE(steps.size(), kMostStepsPerCall);
    DriverRun run{DriverRun::End::kDone, 0, {}, std::nullopt};
    for (const PortStep& step : steps) {
      EXPECT_TRUE(step.kind != PortStep::Kind::kPause ||
                  (step.pause.count() >= 1 && step.pause <= kLongestPausePerCall));
      if (run.completed == most_per_call_) {
        run.end = DriverRun::End::kTimeUp;
        break;
      }
      const bool read = step.kind == PortStep::Kind::kRead;
      run.results.push_back(
          {read ? static_cast<std::uint32_t>(step.port) : 0u, std::chrono::system_clock::now()});
      ++run.completed;
    }
    return run;
  }
  std::uint8_t ReadPortUchar(std::int32_t) override { return Unexpected(); }
  std::uint16_t ReadPortUshort(std::int32_t) override { return Unexpected(); }
  std::uint32_t ReadPortUlong(std::int32_t) override { return Unexpected(); }
  void WritePortUchar(std::int32_t, std::uint8_t) override { Unexpected(); }
  void WritePortUshort(std::int32_t, std::uint16_t) override { Unexpected(); }
  void WritePortUlong(std::int32_t, std::uint32_t) override { Unexpected(); }

 private:
  std::uint8_t Unexpected() {
    ADD_FAILURE() << "a single access where the run function was there";
    return 0;
  }
  std::size_t most_per_call_;
};

// The six functions of a driver, without its run function.
class OneByOne final : public PortDriver {
 public:
  explicit OneByOne(PortDriver& driver) : driver_(driver) {}
  std::uint8_t ReadPortUchar(std::int32_t port) override { return driver_.ReadPortUchar(port); }
  std::uint16_t ReadPortUshort(std::int32_t port) override { return driver_.ReadPortUshort(port); }
  std::uint32_t ReadPortUlong(std::int32_t port) override { return driver_.ReadPortUlong(port); }
  void WritePortUchar(std::int32_t port, std::uint8_t value) override {
    driver_.WritePortUchar(port, value);
  }
  void WritePortUshort(std::int32_t port, std::uint16_t value) override {
    driver_.WritePortUshort(port, value);
  }
  void WritePortUlong(std::int32_t port, std::uint32_t value) override {
    driver_.WritePortUlong(port, value);
  }

 private:
  PortDriver& driver_;
};

TEST(PortSteps, ADriverWithoutARunFunctionMakesEachAccessOnItsOwn) {
  FakePortDriver driver;
  driver.answer = 0x5A;
  const StepsRun run = RunPortSteps(
      driver,
      {WriteStep(1, 0x378, 0x11), ReadStep(2, 0x300), ExpectStep(1, 0x379, 0x50, 0xF0), PauseStep(microseconds(0)),
       ExpectStep(4, 0xE0, 0x5B, 0xFF), WriteStep(1, 0x378, 0x22)},
      kNeverStop);
  EXPECT_EQ(run.end, End::kMismatch);
  EXPECT_EQ(run.stopped_at, 4u);
  EXPECT_EQ(Values(run), (std::vector<std::uint32_t>{0, 0x5A, 0x5A, 0, 0x5A}));
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{"ZkPortWritePortUchar", 0x378, 0x11},
                                                     {"ZkPortReadPortUshort", 0x300, 0},
                                                     {"ZkPortReadPortUchar", 0x379, 0},
                                                     {"ZkPortReadPortUlong", 0xE0, 0}}));
  for (std::size_t i = 1; i < run.results.size(); ++i) {
    EXPECT_LE(run.results[i - 1].time, run.results[i].time) << i;
  }
}

TEST(PortSteps, AFailedAccessStopsTheRunWithWhatWasMadeBefore) {
  FakePortDriver driver;
  driver.on_call = [&] {
    if (driver.calls.size() == 2) {
      driver.fail_next = FakePortDriver::Failure{DriverError::Kind::kAccessFailed, "no"};
    }
  };
  const StepsRun run = RunPortSteps(
      driver, {ReadStep(1, 0x300), ReadStep(1, 0x301), WriteStep(1, 0x302, 1), ReadStep(1, 0x303)}, kNeverStop);
  EXPECT_EQ(run.end, End::kFailed);
  EXPECT_EQ(run.stopped_at, 2u);
  EXPECT_EQ(run.results.size(), 2u);
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->function(), "ZkPortWritePortUchar");
  EXPECT_EQ(run.failure->port(), 0x302);
  EXPECT_EQ(driver.calls.size(), 2u);
}

TEST(PortSteps, LongRunsAndPausesGoInCallsTheDriverTakesAndRunsGoOnAfterItsTimeLimit) {
  std::vector<PortStep> steps(kMostStepsPerCall + 10, ReadStep(1, 0x3FF));
  steps.insert(steps.begin() + 5, PauseStep(microseconds(50'000)));
  RunFunctionDriver driver(kMostStepsPerCall);
  const StepsRun run = RunPortSteps(driver, steps, kNeverStop);
  EXPECT_EQ(run.end, End::kDone);
  EXPECT_EQ(run.stopped_at, steps.size());
  ASSERT_EQ(run.results.size(), steps.size());
  EXPECT_EQ(run.results[5].value, 0u);
  EXPECT_EQ(run.results.back().value, 0x3FFu);
  // The pause in pieces of 20, 20 and 10 ms, no call holding more pauses
  // than the driver's time limit, nor more steps than it takes; a piece
  // that starts a call less the moments since the piece before it ended.
  EXPECT_EQ(CallSizes(driver.calls), (std::vector<std::size_t>{6, 1, kMostStepsPerCall, 6}));
  EXPECT_EQ(driver.calls[0][5].pause, kLongestPausePerCall);
  EXPECT_LE(driver.calls[1][0].pause, kLongestPausePerCall);
  EXPECT_GT(driver.calls[1][0].pause, kLongestPausePerCall - milliseconds(5));
  EXPECT_LE(driver.calls[2][0].pause, microseconds(10'000));
  EXPECT_GT(driver.calls[2][0].pause, microseconds(5'000));

  RunFunctionDriver stopping_early(3);
  const StepsRun in_pieces = RunPortSteps(stopping_early, steps, kNeverStop);
  EXPECT_EQ(in_pieces.end, End::kDone);
  EXPECT_EQ(Values(in_pieces), Values(run));
}

// A run that goes on from an access made before it: its first pause counts
// from that access, and one whose time has passed is as short as can be.
TEST(PortSteps, APauseThatStartsARunCountsFromTheAccessBeforeIt) {
  const auto now = std::chrono::system_clock::now();
  RunFunctionDriver driver(kMostStepsPerCall);
  RunPortSteps(driver, {PauseStep(microseconds(10'000)), ReadStep(1, 0x300)}, kNeverStop,
               now - milliseconds(4));
  RunPortSteps(driver, {PauseStep(microseconds(100)), ReadStep(1, 0x300)}, kNeverStop, now - milliseconds(1));
  RunPortSteps(driver, {PauseStep(microseconds(100)), ReadStep(1, 0x300)}, kNeverStop);
  // A long pause loses the time passed whole, not in its first piece only.
  RunPortSteps(driver, {PauseStep(microseconds(50'000)), ReadStep(1, 0x300)}, kNeverStop,
               now - milliseconds(35));
  ASSERT_EQ(driver.calls.size(), 4u);
  EXPECT_LE(driver.calls[0][0].pause, microseconds(6'000));
  EXPECT_GT(driver.calls[0][0].pause, microseconds(1'000));
  EXPECT_EQ(driver.calls[1][0].pause, microseconds(1));
  EXPECT_EQ(driver.calls[2][0].pause, microseconds(100)) << "no access before: the whole pause";
  EXPECT_LE(driver.calls[3][0].pause, microseconds(15'000));
  EXPECT_GT(driver.calls[3][0].pause, microseconds(5'000));
}

TEST(PortSteps, AStopRequestEndsTheRunBeforeTheNextCallOrPieceOfAPause) {
  RunFunctionDriver driver(3);
  int asked = 0;
  const StepsRun run = RunPortSteps(
      driver, {ReadStep(1, 1), ReadStep(1, 2), ReadStep(1, 3), ReadStep(1, 4), ReadStep(1, 5)},
      [&] { return ++asked == 2; });
  EXPECT_EQ(run.end, End::kStopped);
  EXPECT_EQ(run.stopped_at, 3u);
  EXPECT_EQ(Values(run), (std::vector<std::uint32_t>{1, 2, 3}));

  // A long pause through the six functions, stopped from another thread.
  FakePortDriver one_by_one;
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(30));
    stop = true;
  });
  const StepsRun paused = RunPortSteps(one_by_one, {ReadStep(1, 0x300), PauseStep(std::chrono::hours(1))},
                                       [&] { return stop.load(); });
  stopper.join();
  EXPECT_EQ(paused.end, End::kStopped);
  EXPECT_EQ(paused.stopped_at, 1u);
  EXPECT_EQ(paused.results.size(), 1u) << "a pause stopped part way has no result";
}

// The simulated driver has a run function: the same run through it and
// through its six functions alone.
TEST(PortSteps, TheSimulatedDriverRunsTheSameWithAndWithoutItsRunFunction) {
  const struct {
    const char* what;
    std::vector<PortStep> steps;
    End end;
    std::size_t stopped_at;
    std::vector<std::uint32_t> values;
    const char* failure;
  } cases[] = {
      {"writes, reads and a matching expect",
       {WriteStep(4, 0x300, 0x44332211), ReadStep(1, 0x301), PauseStep(microseconds(100)), ReadStep(2, 0x302),
        ExpectStep(4, 0x300, 0x00002211, 0x0000FFFF)},
       End::kDone, 5, {0, 0x22, 0, 0x4433, 0x44332211}, ""},
      {"an expect of no bits, which always matches",
       {WriteStep(1, 0x312, 9), ExpectStep(1, 0x312, 5, 0), ReadStep(1, 0x312)}, End::kDone, 3, {0, 9, 9}, ""},
      {"an expect that does not match in the middle",
       {WriteStep(1, 0x310, 0x0F), ExpectStep(1, 0x310, 0x10, 0x10), WriteStep(1, 0x310, 0xAA)},
       End::kMismatch, 1, {0, 0x0F}, ""},
      {"a port outside the I/O space in the middle",
       {WriteStep(1, 0x311, 7), ReadStep(1, 0x10000), WriteStep(1, 0x311, 8)},
       End::kFailed, 1, {0},
       "port &H10000 is outside the I/O space (&H0 to &HFFFF)"},
      {"a word running past the end of the I/O space",
       {ReadStep(1, 0x311), ReadStep(2, 0xFFFF)}, End::kFailed, 1, {7},
       "a word access at port &HFFFF runs past the end of the I/O space at &HFFFF"},
  };
  LibraryPortDriver simulated(SIMULATED_DRIVER);
  OneByOne without_run_function(simulated);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (PortDriver* driver : {static_cast<PortDriver*>(&simulated),
                               static_cast<PortDriver*>(&without_run_function)}) {
      const StepsRun run = RunPortSteps(*driver, c.steps, kNeverStop);
      EXPECT_EQ(run.end, c.end);
      EXPECT_EQ(run.stopped_at, c.stopped_at);
      EXPECT_EQ(Values(run), c.values);
      EXPECT_EQ(run.failure ? run.failure->reason() : "", c.failure);
    }
  }
  EXPECT_TRUE(simulated.RunSteps({ReadStep(1, 0x300)})) << "the simulated driver has a run function";
}

TEST(PortSteps, ALibraryWithoutTheRunFunctionIsMadeOneAccessAtATime) {
  LibraryPortDriver recording(RECORDING_DRIVER);
  EXPECT_FALSE(recording.RunSteps({ReadStep(1, 0x300)}));
  const StepsRun run = RunPortSteps(recording, {WriteStep(1, 0x300, 5), ReadStep(1, 0x300)}, kNeverStop);
  EXPECT_EQ(run.end, End::kDone);
  EXPECT_EQ(run.results.size(), 2u);
}

}  // namespace
}  // namespace brimo::port
