// Which of a script's lines brimo-io hands to a driver that makes runs
// itself, together: reads, writes, expects and short pauses in one call, a
// long pause, a wait or a masked write on their own; and a pause that
// starts a call counts from the access before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "io/runner.h"
#include "io/script.h"

namespace brimo::io {
namespace {

using port::PortStep;
using std::chrono::microseconds;

// Makes every run whole and records it; a single access is recorded as a
// call of one step. Its clock says each access was made a millisecond ago,
// so that the time since the last one is never too small to see.
class RunRecordingDriver final : public port::PortDriver {
 public:
  std::vector<std::vector<PortStep>> calls;

  std::optional<port::DriverRun> RunSteps(const std::vector<PortStep>& steps) override {
    calls.push_back(steps);
    port::DriverRun run{port::DriverRun::End::kDone, steps.size(), {}, std::nullopt};
    for (std::size_t i = 0; i < steps.size(); ++i) run.results.push_back({0, MadeAt()});
    return run;
  }
  bool RunsStepsItself() override { return true; }
  std::uint8_t ReadPortUchar(std::int32_t port) override { return Single(PortStep::Kind::kRead, port); }
  std::uint16_t ReadPortUshort(std::int32_t port) override {
    return Single(PortStep::Kind::kRead, port);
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
  std::uint8_t Single(PortStep::Kind kind, std::int32_t port) {
    calls.push_back({{kind, 1, port}});
    return 0x80;  // what the waits below wait for
  }
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

void RunScript(const std::string& script, RunRecordingDriver& driver) {
  const Script parsed = ParseScript(script);
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
  Options options;
  std::FILE* data = std::tmpfile();
  std::FILE* messages = std::tmpfile();
  Report report(options, data, true, nullptr, messages);
  Runner runner(driver, report);
  EXPECT_EQ(runner.Run(parsed.steps, "script", false), kDone);
  report.Finish();
  std::fclose(data);
  std::fclose(messages);
}

std::vector<std::size_t> CallSizes(const std::string& script) {
  RunRecordingDriver driver;
  RunScript(script, driver);
  std::vector<std::size_t> sizes;
  for (const auto& call : driver.calls) sizes.push_back(call.size());
  return sizes;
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
      {"a wait and a masked write between runs",
       "write 0x378 1\nwait 0x379 0x80 mask 0x80\nwrite 0x378 2\nwrite 0x378 0x10 mask 0x10\n"
       "read 0x300\n",
       {1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallSizes(c.script), c.calls) << c.what;
  }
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
