// A port driver for tests: it records every call, answers reads with values
// the test sets, and can report the next call as failed or throw from it.
// Tests that drive the real program read its calls from the file that
// BRIMO_TEST_CALL_LOG names, one line a call: "ZkPortWritePortUchar 300 55"
// (port and value in hex), written as the call starts. They steer it
// through more variables:
//   BRIMO_TEST_READ_ANSWERS       hex values that the reads answer in turn,
//                                 the last one again and again: "60 60 20"
//   BRIMO_TEST_FAIL_CALL          "N reason": call N (from 1) fails with
//                                 that reason; "N throw" throws from it;
//                                 "N crash" ends the process there, as a
//                                 crashing driver would
//   BRIMO_TEST_CALL_MILLISECONDS  a slow driver: each call takes that long
//                                 (a test in the same process sets it too)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver_status.h"
#include "recorded_call.h"
#include "zkbrimo.h"

namespace {

std::vector<RecordedCall> calls;
std::uint32_t read_result = 0;
std::string next_failure;
bool fail_next = false;
bool throw_next = false;

unsigned long CallMillisecondsAsked() {
  const char* milliseconds = std::getenv("BRIMO_TEST_CALL_MILLISECONDS");
  return milliseconds != nullptr ? std::strtoul(milliseconds, nullptr, 10) : 0;
}
unsigned long call_milliseconds = CallMillisecondsAsked();

std::FILE* OpenCallLog() {
  const char* path = std::getenv("BRIMO_TEST_CALL_LOG");
  return path != nullptr ? std::fopen(path, "a") : nullptr;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::uint32_t> ReadAnswers() {
  std::vector<std::uint32_t> answers;
  const std::string list = Environment("BRIMO_TEST_READ_ANSWERS");
  for (const char* next = list.c_str(); *next != '\0';) {
    char* end = nullptr;
    const unsigned long answer = std::strtoul(next, &end, 16);
    if (end == next) break;
    answers.push_back(static_cast<std::uint32_t>(answer));
    next = end;
  }
  return answers;
}

// What BRIMO_TEST_FAIL_CALL asks for: the call that fails, and how.
struct PlannedFailure {
  unsigned long call = 0;  // 0: none
  std::string how;
};

PlannedFailure PlanFailure() {
  const std::string plan = Environment("BRIMO_TEST_FAIL_CALL");
  const std::size_t blank = plan.find(' ');
  if (blank == std::string::npos) return {};
  return {std::strtoul(plan.c_str(), nullptr, 10), plan.substr(blank + 1)};
}

// The answer to the next read when the environment gives the answers.
std::uint32_t NextAnswer(std::uint32_t set_answer) {
  static const std::vector<std::uint32_t> answers = ReadAnswers();
  static std::size_t next = 0;
  if (answers.empty()) return set_answer;
  const std::uint32_t answer = answers[std::min(next, answers.size() - 1)];
  ++next;
  return answer;
}

// Carries out BRIMO_TEST_FAIL_CALL; true when this call is to fail.
bool FailsAsPlanned() {
  static const PlannedFailure plan = PlanFailure();
  static unsigned long calls_made = 0;
  if (++calls_made != plan.call) return false;
  if (plan.how == "crash") std::abort();
  if (plan.how == "throw") throw std::runtime_error("the recording driver throws, as planned");
  zkbrimo::SetFailure(plan.how);
  return true;
}

// Records the call unless it is the one to fail.
bool Accept(const char* function, std::int32_t port, std::uint32_t value) {
  static std::FILE* const call_log = OpenCallLog();
  zkbrimo::ClearFailure();
  if (FailsAsPlanned()) return false;
  if (throw_next) {
    throw_next = false;
    throw std::runtime_error("the recording driver throws, as asked");
  }
  if (fail_next) {
    fail_next = false;
    zkbrimo::SetFailure(next_failure);
    return false;
  }
  calls.push_back({function, port, value});
  if (call_log != nullptr) {
    std::fprintf(call_log, "%s %X %X\n", function, static_cast<unsigned>(port),
                 static_cast<unsigned>(value));
    std::fflush(call_log);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(call_milliseconds));
  return true;
}

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return Accept("ZkPortReadPortUchar", port, 0) ? static_cast<uint8_t>(NextAnswer(read_result))
                                                : 0xFF;
}
ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return Accept("ZkPortReadPortUshort", port, 0)
             ? static_cast<uint16_t>(NextAnswer(read_result))
             : 0xFFFF;
}
ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) {
  return Accept("ZkPortReadPortUlong", port, 0) ? NextAnswer(read_result) : 0xFFFFFFFF;
}
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  Accept("ZkPortWritePortUchar", port, value);
}
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  Accept("ZkPortWritePortUshort", port, value);
}
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  Accept("ZkPortWritePortUlong", port, value);
}

ZKBRIMO_EXPORT const std::vector<RecordedCall>* RecordingDriverCalls() { return &calls; }
ZKBRIMO_EXPORT void RecordingDriverReset() {
  calls.clear();
  read_result = 0;
  fail_next = false;
  throw_next = false;
  call_milliseconds = CallMillisecondsAsked();
}
ZKBRIMO_EXPORT void RecordingDriverTakeMilliseconds(unsigned long milliseconds) {
  call_milliseconds = milliseconds;
}
ZKBRIMO_EXPORT void RecordingDriverAnswerReads(uint32_t value) { read_result = value; }
// A driver that breaks its contract: its function throws.
ZKBRIMO_EXPORT void RecordingDriverThrowOnNextCall() { throw_next = true; }
ZKBRIMO_EXPORT void RecordingDriverFailNextCall(const char* reason) {
  next_failure = reason;
  fail_next = true;
}

}  // extern "C"
