// Which of a script's lines brimo-io hands to a driver that makes runs
// itself, together: reads, writes, expects and short pauses in one call, a
// long pause, a wait or a masked write on their own; and a pause that
// starts a call counts from the access before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "io/runner.h"
#include "io/script.h"
#include "port_steps_helpers.h"

namespace brimo::io {
namespace {

using port::PortStep;
using std::chrono::microseconds;

// Makes runs itself and records each call; a single access is recorded as
// a call of one step. Reads and expects answer the values of answers in
// turn, the last one again and again, and an expect that does not match
// stops its run. Its clock says each access was made a millisecond ago, so
// that the time since the last one is never too small to see.
class RunRecordingDriver final : public port::PortDriver {
 public:
  std::vector<std::vector<PortStep>> calls;
  std::vector<std::uint32_t> answers{0x80};
  // Set, the clock of runs goes on by each pause and by this much at each
  // access, as with a slow port.
  std::optional<microseconds> late_by;
  bool refuses = false;

  std::optional<port::DriverRun> RunSteps(const std::vector<PortStep>& steps) override {
    calls.push_back(steps);
    if (refuses) {
      throw port::DriverError(port::DriverError::Kind::kAccessFailed, "recording", "RunSteps",
                              steps.front().port, "refused");
    }
    port::DriverRun run{port::DriverRun::End::kDone, 0, {}, std::nullopt};
    for (const PortStep& step : steps) {
      const bool reads = step.kind == PortStep::Kind::kRead || step.kind == PortStep::Kind::kExpect;
      const std::uint32_t value = reads ? NextAnswer() : 0;
      if (late_by) ran_for_ += step.kind == PortStep::Kind::kPause ? step.pause : *late_by;
      run.results.push_back({value, MadeAt() + ran_for_});
      if (step.kind == PortStep::Kind::kExpect && (value & step.mask) != step.value) {
        run.end = port::DriverRun::End::kMismatch;
        break;
      }
      ++run.completed;
    }
    return run;
  }
  bool RunsStepsItself() override { return true; }
  std::size_t answered() const { return answered_; }
  std::uint8_t ReadPortUchar(std::int32_t port) override {
    return static_cast<std::uint8_t>(Single(PortStep::Kind::kRead, port));
  }
  std::uint16_t ReadPortUshort(std::int32_t port) override {
    return static_cast<std::uint16_t>(Single(PortStep::Kind::kRead, port));
  }
  std::uint32_t ReadPortUlong(std::int32_t port) override { return Single(PortStep::Kind::kRead, port); }
  void WritePortUchar(std::int32_t port, std::uint8_t) override {
    Single(PortStep::Kind::kWrite, port);
  }
  void WritePortUshort(std::int32_t port, std::uint16_t) override {
    Single(PortStep::Kind::kWrite, port);
  }
  void WritePortUlong(std::int32_t port, std::uint32_t) override {
    Single(PortStep::Kind::kWrite, port);
  }

 private:
  static std::chrono::system_clock::time_point MadeAt() {
    return std::chrono::system_clock::now() - std::chrono::milliseconds(1);
  }
  std::uint32_t NextAnswer() {
    const std::uint32_t answer = answers[std::min(answered_, answers.size() - 1)];
    ++answered_;
    return answer;
  }
  std::uint32_t Single(PortStep::Kind kind, std::int32_t port) {
    calls.push_back({{kind, 1, port}});
    return kind == PortStep::Kind::kRead ? NextAnswer() : 0;
  }
  std::size_t answered_ = 0;
  microseconds ran_for_{0};
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Runs the script; what it printed, in printed.
ExitStatus RunScript(const std::string& script, RunRecordingDriver& driver,
                     const Options& options = {}, std::string* printed = nullptr) {
  const Script parsed = ParseScript(script);
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  std::FILE* data = std::tmpfile();
  std::FILE* messages = std::tmpfile();
  Report report(options, data, true, nullptr, messages);
  Runner runner(driver, report);
  const ExitStatus status = runner.Run(parsed.steps, "script");
  report.Finish();
  if (printed) {
    std::rewind(data);
    for (int c = std::fgetc(data); c != EOF; c = std::fgetc(data)) {
      printed->push_back(static_cast<char>(c));
    }
  }
  std::fclose(data);
  std::fclose(messages);
  return status;
}

using port::CallSizes;

std::vector<std::size_t> CallSizes(const std::string& script) {
  RunRecordingDriver driver;
  EXPECT_EQ(RunScript(script, driver), kDone);
  return CallSizes(driver.calls);
}

TEST(ScriptRuns, ShortPausesStayInTheRunAndLongOnesEndIt) {
  const struct {
    const char* what;
    std::string script;
    std::vector<std::size_t> calls;
  } cases[] = {
      // 200 pauses of 100 us fill the 20 ms that a call holds; the 201st
      // starts the next.
      {"writes 100 us apart", Repeated("write 0x378 1\nsleep 100us\n", 300), {401, 199}},
      {"reads beyond what a call takes", Repeated("read 0x300\n", 5000), {4096, 904}},
      {"a pause longer than a call holds, in pieces, after the line before it",
       "read 0x300\nsleep 50ms\nread 0x300\n", {1, 1, 1, 2}},
      {"a wait for several bits and a masked write between runs",
       "write 0x378 1\nwait 0x379 0x80 mask 0x81\nwrite 0x378 2\nwrite 0x378 0x10 mask 0x10\n"
       "read 0x300\n",
       {1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallSizes(c.script), c.calls) << c.what;
  }
}

// A wait for one bit polls in runs of expects that the bit is the other way
// round: the run stops at the poll that gives the bit wanted, and the next
// run's first pause counts from the last poll.
TEST(ScriptRuns, AWaitForOneBitPollsInRunsAndReadsNoFurtherThanTheMatch) {
  const struct {
    const char* what;
    const char* script;
    std::vector<std::uint32_t> answers;
    ExitStatus status;
    std::vector<std::size_t> calls;  // steps handed over in each call
    std::size_t polls;  // reads made
  } cases[] = {
      {"bit 7 comes at the fourth poll", "wait 0x379 0x80 mask 0x80 every 1ms", {0, 0, 0, 0x80},
       kDone, {41}, 4},
      {"bit 0 goes to 0 at the first poll", "wait -16 0x379 0 mask 1", {0xFFFE}, kDone, {41}, 1},
      {"the timeout comes first: polls at 0, 5, ..., 30 ms", "wait 0x379 0x80 mask 0x80 every 5ms "
       "timeout 30ms", {0x7F}, kMismatch, {9, 4}, 7},
      {"a timeout between two polls: the last at the timeout", "wait 0x379 0 mask 2 every 8ms "
       "timeout 20ms", {0x02}, kMismatch, {7}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunRecordingDriver driver;
    driver.answers = c.answers;
    EXPECT_EQ(RunScript(c.script, driver), c.status);
    EXPECT_EQ(CallSizes(driver.calls), c.calls);
    EXPECT_EQ(driver.answered(), c.polls);
    for (std::size_t i = 1; i < driver.calls.size(); ++i) {
      const auto& call = driver.calls[i];
      ASSERT_GE(call.size(), 3u);
      EXPECT_LT(call[0].pause, call[2].pause) << "call " << i << " does not count from the poll before";
    }
  }
}

// Polls 1 ms late, 2 ms apart: the first run's last poll is at 40 ms, the
// timeout, though its pauses come to 20 ms.
TEST(ScriptRuns, AWaitForOneBitWhosePollsComeLateEndsAtItsTimeoutByTheClock) {
  RunRecordingDriver driver;
  driver.answers = {0};
  driver.late_by = microseconds(1'000);
  EXPECT_EQ(RunScript("wait 0x379 0x80 mask 0x80 every 1ms timeout 40ms", driver), kMismatch);
  EXPECT_EQ(CallSizes(driver.calls), std::vector<std::size_t>{41});
}

TEST(ScriptRuns, ARefusedPollOfAWaitForOneBitSaysWhatItWaitedFor) {
  RunRecordingDriver driver;
  driver.refuses = true;
  Options options;
  options.json = true;
  std::string printed;
  EXPECT_EQ(RunScript("wait 0x379 0x80 mask 0x80", driver, options, &printed), kAccessFailed);
  EXPECT_NE(printed.find(R"("expected":128,"mask":128,"outcome":"failed")"), std::string::npos)
      << printed;
}

TEST(ScriptRuns, APauseThatStartsACallCountsFromTheAccessBeforeIt) {
  RunRecordingDriver driver;
  RunScript(Repeated("write 0x378 1\nsleep 15ms\n", 3), driver);
  ASSERT_EQ(driver.calls.size(), 3u);
  ASSERT_EQ(driver.calls[1][0].kind, PortStep::Kind::kPause);
  EXPECT_LE(driver.calls[1][0].pause, microseconds(14'000));
  EXPECT_GT(driver.calls[1][0].pause, microseconds(5'000));
}

}  // namespace
}  // namespace brimo::io
