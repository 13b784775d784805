// The port helper and the driver's side of it: the protocol, the helper's
// answers (with the stand-in port instructions behind its seam), and the
// session that starts the stand-in helper as a real process.
#include "port_helper.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_status.h"
#include "drivers/stand_in_ports.h"
#include "port_helper_session.h"
#include "policy_messages.h"
#include "port_messages.h"

namespace zkbrimo {
namespace {

// A read request carries 0 as its value; a nonzero value in a read is one of the malformed cases
// below.
PortRequest Read(int bytes, std::uint16_t port) { return {Direction::kRead, bytes, port, 0}; }
PortRequest Write(int bytes, std::uint16_t port, std::uint32_t value) {
  return {Direction::kWrite, bytes, port, value};
}

// The fixed-size encoding is copied into a Message, whose length can change, so the cases below
// can cut or extend it.
Message Encoded(const PortRequest& request) {
  const RequestMessage message = EncodeRequest(request);
  return Message(message.begin(), message.end());
}

// The message is taken by value, so each case changes its own copy and the well-formed original
// stays intact.
Message With(Message message, std::size_t at, std::uint8_t byte) {
  message[at] = byte;
  return message;
}

// Every way a request can be malformed, each next to a well-formed one.
std::vector<std::pair<std::string, Message>> MalformedRequests() {
  // This well-formed byte write of 5A hex to port 3FF is what every case below is changed from.
  const Message good = Encoded(Write(1, 0x3FF, 0x5A));
  // In the changes below, byte 0 holds the direction, byte 1 the width, and bytes 4 and 5 belong
  // to the value. So a 1 in byte 5 makes a byte write's value too wide. A word at FFFF or a double
  // word at FFFD would reach past port FFFF.
  std::vector<std::pair<std::string, Message>> cases = {
      {"empty", {}},
      {"one byte short", Message(good.begin(), good.end() - 1)},
      {"one byte long", [&] { Message m = good; m.push_back(0); return m; }()},
      {"direction 0", With(good, 0, 0)},
      {"direction 3", With(good, 0, 3)},
      {"direction FF", With(good, 0, 0xFF)},
      {"width 0", With(good, 1, 0)},
      {"width 3", With(good, 1, 3)},
      {"width 8", With(good, 1, 8)},
      {"byte write of 100 hex", With(good, 5, 1)},
      {"word write of 10000 hex", Encoded(Write(2, 0x3FE, 0x10000))},
      {"read with a value", With(Encoded(Read(1, 0x3FF)), 4, 1)},
      {"word at FFFF", Encoded(Read(2, 0xFFFF))},
      {"double word at FFFD", Encoded(Write(4, 0xFFFD, 0))},
  };
  // Every byte from 8 to the end of the request is reserved. Setting its top bit must make the
  // request malformed.
  for (std::size_t at = 8; at < kRequestSize; ++at) {
    cases.push_back({"reserved byte " + std::to_string(at), With(good, at, 0x80)});
  }
  return cases;
}

// Each width at the highest port it may start at, with the largest value of each width, must
// decode to the request that was encoded.
TEST(HelperProtocol, RequestsOfEveryWidthAndDirectionSurviveTheWire) {
  const PortRequest requests[] = {
      Read(1, 0), Read(2, 0xFFFE), Read(4, 0xFFFC), Write(1, 0x3FF, 0xFF),
      Write(2, 0x37A, 0xFFFF), Write(4, 0xE0, 0xFFFFFFFF), Write(4, 0xFFFC, 0x80000000)};
  for (const PortRequest& request : requests) {
    const Message message = Encoded(request);
    // DecodeRequest gives an optional that is empty for a malformed message, so a failed decode
    // also fails the comparison. AccessText names the request in the failure message.
    EXPECT_EQ(DecodeRequest(message.data(), message.size()), request) << AccessText(request);
  }
}

TEST(HelperProtocol, AnythingButAWellFormedRequestIsMalformed) {
  for (const auto& [name, message] : MalformedRequests()) {
    EXPECT_FALSE(DecodeRequest(message.data(), message.size())) << name;
  }
}

// A refusal for want of ports carries its errno in the value field. A reason longer than an answer
// holds comes back cut to its first kLongestReason characters instead of making the answer fail.
TEST(HelperProtocol, AnswersCarryValueAndReasonAndCutALongReason) {
  const PortAnswer answers[] = {{AnswerStatus::kDone, 0xDEADBEEF, ""},
                                {AnswerStatus::kRefused, 0, "not this port"},
                                {AnswerStatus::kPortsRefused, EPERM, ""}};
  for (const PortAnswer& answer : answers) {
    const AnswerMessage message = EncodeAnswer(answer);
    EXPECT_EQ(DecodeAnswer(message.data(), message.size()), answer) << answer.reason;
  }
  const AnswerMessage cut = EncodeAnswer({AnswerStatus::kRefused, 0, std::string(400, 'x')});
  EXPECT_EQ(DecodeAnswer(cut.data(), cut.size())->reason, std::string(kLongestReason, 'x'));
}

TEST(HelperProtocol, AnAnswerThatIsNotOneIsRejected) {
  const AnswerMessage good = EncodeAnswer({AnswerStatus::kDone, 1, ""});
  std::vector<std::pair<std::string, AnswerMessage>> cases = {{"status 4", good},
                                                              {"unterminated", good}};
  cases[0].second[0] = 4;
  // The reason field starts at byte 8, so filling from there to the end leaves it with no
  // terminating zero.
  std::fill(cases[1].second.begin() + 8, cases[1].second.end(), 'x');
  // Bytes 1 to 3 are reserved and must stay zero.
  for (std::size_t at = 1; at < 4; ++at) {
    cases.push_back({"reserved byte " + std::to_string(at), good});
    cases.back().second[at] = 1;
  }
  for (const auto& [name, message] : cases) {
    EXPECT_FALSE(DecodeAnswer(message.data(), message.size())) << name;
  }
  // A message one byte shorter than an answer is rejected too.
  EXPECT_FALSE(DecodeAnswer(good.data(), good.size() - 1));
}

// All steps share one layout. A pause has no width or port and keeps its length in microseconds in
// the value field, and only an expect step uses the mask.
Step ReadStep(int bytes, std::int32_t port) { return {StepKind::kRead, bytes, port, 0, 0}; }
Step WriteStep(int bytes, std::int32_t port, std::uint32_t value) {
  return {StepKind::kWrite, bytes, port, value, 0};
}
Step ExpectStep(int bytes, std::int32_t port, std::uint32_t value, std::uint32_t mask) {
  return {StepKind::kExpect, bytes, port, value, mask};
}
Step PauseStep(std::uint32_t microseconds) { return {StepKind::kPause, 0, 0, microseconds, 0}; }

// Every way a batch can be malformed, each next to a well-formed one: its
// one step is at byte 16.
std::vector<std::pair<std::string, Message>> MalformedBatches() {
  // This one expect step checks the bits 0F00 hex of the word at 378 for 0100 hex. The header is
  // 16 bytes, with the step count in bytes 4 and 5. In the step, byte 16 is the kind, 17 the
  // width, 18 the port, 20 onward the value, 24 onward the mask, and 28 to 31 are reserved.
  const Message good = EncodeBatch({ExpectStep(2, 0x378, 0x0100, 0x0F00)});
  // Appends zero bytes, for a batch longer than its header and count say.
  const auto longer = [](Message message, std::size_t bytes) {
    message.resize(message.size() + bytes);
    return message;
  };
  // The count must equal the steps present and be at least 1 and at most kMostSteps. A 1 in byte
  // 20 makes the expect's value 0101 hex, whose low bit lies outside its mask 0F00. A mask must be
  // nonzero and fit the width, and a write's value must fit its width. A read has no value, a
  // write no mask, and a pause no width or port. A pause must last from 1 microsecond up to
  // kLongestPause.
  std::vector<std::pair<std::string, Message>> cases = {
      {"header alone", Message(good.begin(), good.begin() + 16)},
      {"one byte short", Message(good.begin(), good.end() - 1)},
      {"one byte long", longer(good, 1)},
      {"a step more than counted", longer(good, kStepSize)},
      {"no step", With(Message(good.begin(), good.begin() + 16), 4, 0)},
      {"count 0 with a step", With(good, 4, 0)},
      {"count 2 with one step", With(good, 4, 2)},
      {"one step more than the most",
       EncodeBatch(std::vector<Step>(kMostSteps + 1, ReadStep(1, 0x3FF)))},
      {"kind 0", With(good, 16, 0)},
      {"kind 5", With(good, 16, 5)},
      {"width 0", With(good, 17, 0)},
      {"width 3", With(good, 17, 3)},
      {"word at FFFF", With(EncodeBatch({ReadStep(1, 0xFFFF)}), 17, 2)},
      {"expect value outside its mask", With(good, 20, 1)},
      {"expect mask 0", With(EncodeBatch({ExpectStep(1, 0x378, 0, 1)}), 24, 0)},
      {"expect mask wider than a byte", With(EncodeBatch({ExpectStep(1, 0x378, 0, 1)}), 25, 1)},
      {"byte write of 100 hex", With(EncodeBatch({WriteStep(1, 0x378, 0xFF)}), 21, 1)},
      {"write with a mask", With(EncodeBatch({WriteStep(1, 0x378, 0xFF)}), 24, 1)},
      {"read with a value", With(EncodeBatch({ReadStep(4, 0xE0)}), 20, 1)},
      {"pause with a width", With(EncodeBatch({PauseStep(100)}), 17, 1)},
      {"pause with a port", With(EncodeBatch({PauseStep(100)}), 18, 1)},
      {"pause of 0", With(EncodeBatch({PauseStep(1)}), 20, 0)},
      {"pause one microsecond too long",
       With(EncodeBatch({PauseStep(static_cast<std::uint32_t>(kLongestPause.count()))}), 20,
            static_cast<std::uint8_t>((kLongestPause.count() + 1) & 0xFF))},
  };
  // Header bytes 1 to 15 are reserved except the count; byte 0 is left out of this loop.
  for (std::size_t at = 1; at < kBatchHeaderSize; ++at) {
    if (at == 4 || at == 5) continue;  // the count
    cases.push_back({"header reserved byte " + std::to_string(at), With(good, at, 0x80)});
  }
  // The last four bytes of the step are reserved; the case names count them from the step's start,
  // 12 to 15.
  for (std::size_t at = 28; at < 32; ++at) {
    cases.push_back({"step reserved byte " + std::to_string(at - 16), With(good, at, 0x80)});
  }
  return cases;
}

// Every kind of step is tried at its extremes, along with a batch of exactly kMostSteps. A batch's
// size is the header plus kStepSize for each step, so the longest one is kLongestBatch bytes.
TEST(HelperProtocol, BatchesOfEveryStepSurviveTheWire) {
  const std::vector<Step> steps = {
      ReadStep(1, 0),           ReadStep(4, 0xFFFC),     WriteStep(2, 0xFFFE, 0xFFFF),
      WriteStep(4, 0xE0, 0xFFFFFFFF), ExpectStep(1, 0x379, 0x80, 0x80),
      ExpectStep(4, 0xE0, 0x12345678, 0xFFFFFFFF),
      PauseStep(1),             PauseStep(static_cast<std::uint32_t>(kLongestPause.count()))};
  const Message message = EncodeBatch(steps);
  EXPECT_EQ(message.size(), kBatchHeaderSize + kStepSize * steps.size());
  EXPECT_EQ(DecodeBatch(message.data(), message.size()), steps);
  const Message longest = EncodeBatch(std::vector<Step>(kMostSteps, ReadStep(1, 0x3FF)));
  EXPECT_EQ(longest.size(), kLongestBatch);
  EXPECT_EQ(DecodeBatch(longest.data(), longest.size())->size(), kMostSteps);
}

TEST(HelperProtocol, AnythingButAWellFormedBatchIsMalformed) {
  for (const auto& [name, message] : MalformedBatches()) {
    EXPECT_FALSE(DecodeBatch(message.data(), message.size())) << name;
    // No malformed batch may decode as a single request either, so a batch is never taken for a
    // request.
    EXPECT_FALSE(DecodeRequest(message.data(), message.size())) << name;
  }
}

// DecodeBatchAnswer is told how many steps were sent, because a done run must have completed them
// all. A mismatch carries one result more than it completed, the result of the failing expect. So
// the kMismatch case completes 1 of its 3 steps yet holds two results.
TEST(HelperProtocol, BatchAnswersCarryEveryEndAndResult) {
  const std::vector<StepResult> two = {{0xDEADBEEF, 1'700'000'000'123'456'789},
                                       {0, -1}};
  const struct {
    StepRun run;
    std::size_t steps;
  } cases[] = {
      {{RunEnd::kDone, 2, 0, "", two}, 2},
      {{RunEnd::kRefused, 2, 0, "not this port", two}, 5},
      {{RunEnd::kPortsRefused, 0, EPERM, "", {}}, 1},
      {{RunEnd::kMismatch, 1, 0, "", two}, 3},
      {{RunEnd::kTimeUp, 2, 0, "", two}, 4},
  };
  for (const auto& c : cases) {
    const Message message = EncodeBatchAnswer(c.run);
    EXPECT_EQ(DecodeBatchAnswer(message.data(), message.size(), c.steps), c.run)
        << static_cast<int>(c.run.end);
  }
  // A batch answer's reason is cut to kLongestReason characters, as a single answer's is.
  const Message cut = EncodeBatchAnswer({RunEnd::kRefused, 0, 0, std::string(400, 'x'), {}});
  EXPECT_EQ(DecodeBatchAnswer(cut.data(), cut.size(), 1)->reason, std::string(kLongestReason, 'x'));
}

// Each answer below breaks one rule the previous test relies on. The results must match the
// completed count, an errno comes only with kPortsRefused, and a done run has no reason. The end
// must be a RunEnd value, and the reason must be terminated with nothing after it.
TEST(HelperProtocol, ABatchAnswerThatIsNotOneIsRejected) {
  const StepResult result{1, 2};
  const struct {
    const char* what;
    Message message;
    std::size_t steps;
  } cases[] = {
      {"done with fewer steps than sent", EncodeBatchAnswer({RunEnd::kDone, 1, 0, "", {result}}), 2},
      {"stopped after every step", EncodeBatchAnswer({RunEnd::kTimeUp, 1, 0, "", {result}}), 1},
      {"a result more than made", EncodeBatchAnswer({RunEnd::kDone, 1, 0, "", {result, result}}), 1},
      {"a mismatch without its result",
       EncodeBatchAnswer({RunEnd::kMismatch, 1, 0, "", {result}}), 2},
      {"ports refused without the errno", EncodeBatchAnswer({RunEnd::kPortsRefused, 0, 0, "", {}}),
       1},
      {"an errno when done", EncodeBatchAnswer({RunEnd::kDone, 1, EPERM, "", {result}}), 1},
      {"a reason when done", EncodeBatchAnswer({RunEnd::kDone, 1, 0, "why", {result}}), 1},
      {"end 0", With(EncodeBatchAnswer({RunEnd::kTimeUp, 0, 0, "", {}}), 0, 0), 1},
      {"end 6", With(EncodeBatchAnswer({RunEnd::kTimeUp, 0, 0, "", {}}), 0, 6), 1},
      {"unterminated reason",
       [] {
         Message message = EncodeBatchAnswer({RunEnd::kRefused, 0, 0, "", {}});
         // The reason field runs from byte 16 to kBatchAnswerHeaderSize; filling it with x leaves
         // no terminator.
         std::fill(message.begin() + 16, message.begin() + kBatchAnswerHeaderSize, 'x');
         return message;
       }(),
       1},
      {"a byte after the reason",
       With(EncodeBatchAnswer({RunEnd::kRefused, 0, 0, "why", {}}), 100, 'x'), 1},
      {"reserved byte 2", With(EncodeBatchAnswer({RunEnd::kTimeUp, 0, 0, "", {}}), 2, 1), 1},
      {"reserved byte 13", With(EncodeBatchAnswer({RunEnd::kTimeUp, 0, 0, "", {}}), 13, 1), 1},
      {"a result's reserved byte",
       With(EncodeBatchAnswer({RunEnd::kDone, 1, 0, "", {result}}), kBatchAnswerHeaderSize + 5, 1),
       1},
      {"a piece of a result",
       [&] {
         Message message = EncodeBatchAnswer({RunEnd::kDone, 1, 0, "", {result}});
         // Dropping the last byte leaves the one result incomplete.
         message.pop_back();
         return message;
       }(),
       1},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodeBatchAnswer(c.message.data(), c.message.size(), c.steps)) << c.what;
  }
}

// Ports 378 to 37A may be read and written, and port 3FF only read. The path appears in the
// reasons the helper gives.
PortPolicy LabPolicy() {
  return PortPolicy::Ranges("/etc/brimo/ports", ParsePortPolicy("378-37A rw\n3FF r").ranges);
}

// The helper's side of a socket pair, served in this thread, with the
// stand-in instructions behind its seam.
class ServedHelper {
 public:
  // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one request and each receive
  // gets one whole answer.
  ServedHelper() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0); }
  ~ServedHelper() {
    close(ends_[0]);
    close(ends_[1]);
  }
  ServedHelper(const ServedHelper&) = delete;
  ServedHelper& operator=(const ServedHelper&) = delete;

  void Send(const Message& message) {
    EXPECT_EQ(send(ends_[0], message.data(), message.size(), 0),
              static_cast<ssize_t>(message.size()));
  }
  // Serves what was sent, to the end.
  SessionEnd Serve() {
    // The test's end is shut for writing first. The helper then reads every queued message, sees
    // the end of input, and ServeRequests returns instead of waiting for more.
    shutdown(ends_[0], SHUT_WR);
    const SessionEnd end = ServeRequests(ends_[1], policy, ports_refused, ports);
    // The helper's end is shut afterwards, so Messages reads every answer and then gets 0 instead
    // of blocking.
    shutdown(ends_[1], SHUT_WR);
    return end;
  }
  // The messages the helper answered with, in order.
  std::vector<Message> Messages() {
    std::vector<Message> messages;
    // The buffer is sized for the longest batch answer, so a batch answer is received whole.
    Message message(kLongestBatchAnswer);
    ssize_t got = 0;
    while ((got = recv(ends_[0], message.data(), message.size(), 0)) > 0) {
      messages.emplace_back(message.begin(), message.begin() + got);
    }
    return messages;
  }
  // The answers to requests the helper gave, in order.
  std::vector<PortAnswer> Answers() {
    std::vector<PortAnswer> answers;
    for (const Message& message : Messages()) {
      // value() throws if a message does not decode as an answer, so Answers suits only sessions
      // of single requests.
      answers.push_back(DecodeAnswer(message.data(), message.size()).value());
    }
    return answers;
  }

  // Members are initialised in declaration order, so policy and ports already exist when
  // ports_refused passes them to GrantUsablePorts.
  const PortPolicy policy = LabPolicy();
  // Each instruction that ports carries out is appended here, in order.
  std::vector<StandInInstruction> done;
  StandInPorts ports{&done};
  // As the helper does before its first request.
  int ports_refused = GrantUsablePorts(policy, ports);

 private:
  int ends_[2] = {-1, -1};
};

using Asked = std::vector<std::pair<std::uint16_t, int>>;

// GrantUsablePorts asks once per range, giving its first port and its count. So 378 to 37A is 3
// ports from 378, and every port is 10000 hex ports from 0. A policy that refuses all asks for
// nothing.
TEST(HelperAnswers, TheKernelIsAskedForThePoliciesPortsOnceBeforeTheFirstRequest) {
  struct Case {
    const char* what;
    PortPolicy policy;
    Asked asked;
  };
  const Case cases[] = {
      {"ranges", LabPolicy(), {{0x378, 3}, {0x3FF, 1}}},
      {"every port", PortPolicy::EveryPort(), {{0, 0x10000}}},
      {"no port", PortPolicy::RefuseAll("the reason"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInPorts ports;
    EXPECT_EQ(GrantUsablePorts(c.policy, ports), 0);
    EXPECT_EQ(ports.asked, c.asked);
  }
}

// A word written to 378 puts its low byte in 378 and its high byte in 379, so a byte read at 379
// gives BE from BEEF. A request only carries out its instruction; the ports asked for when the
// helper was built stay unchanged.
TEST(HelperAnswers, AnAllowedRequestMakesExactlyItsOneInstruction) {
  ServedHelper helper;
  const Asked before_requests = helper.ports.asked;
  EXPECT_EQ(AnswerRequest(Write(2, 0x378, 0xBEEF), helper.policy, 0, helper.ports).status,
            AnswerStatus::kDone);
  const PortAnswer read = AnswerRequest(Read(1, 0x379), helper.policy, 0, helper.ports);
  EXPECT_EQ(read.status, AnswerStatus::kDone);
  EXPECT_EQ(read.value, 0xBEu);
  EXPECT_EQ(helper.done, (std::vector<StandInInstruction>{{Direction::kWrite, 2, 0x378, 0xBEEF},
                                                          {Direction::kRead, 1, 0x379, 0xBE}}));
  EXPECT_EQ(helper.ports.asked, before_requests) << "a request asked the kernel for ports";
}

TEST(HelperAnswers, ARefusalComesBeforeAnyInstruction) {
  ServedHelper helper;
  // A word read at 37A also reaches 37B, which the policy lacks, so it is refused although 37A
  // itself is allowed. The first 85 characters of the reason name the policy and the access.
  const PortAnswer refused = AnswerRequest(Read(2, 0x37A), helper.policy, 0, helper.ports);
  EXPECT_EQ(refused.status, AnswerStatus::kRefused);
  EXPECT_EQ(refused.reason.substr(0, 85),
            "the port policy /etc/brimo/ports does not allow a word read of ports &H37A to &H37B; ");
  EXPECT_EQ(AnswerRequest(Write(1, 0x3FF, 1), helper.policy, 0, helper.ports).status,
            AnswerStatus::kRefused);
  // Once the kernel refuses the grant, GrantUsablePorts returns the errno. An allowed request then
  // answers kPortsRefused with that errno as its value.
  helper.ports.RefuseGrants(EPERM);
  const int ports_refused = GrantUsablePorts(helper.policy, helper.ports);
  EXPECT_EQ(ports_refused, EPERM);
  const PortAnswer no_ports = AnswerRequest(Read(1, 0x3FF), helper.policy, ports_refused,
                                            helper.ports);
  EXPECT_EQ(no_ports.status, AnswerStatus::kPortsRefused);
  EXPECT_EQ(no_ports.value, static_cast<std::uint32_t>(EPERM));
  // The policy's refusal still comes first.
  EXPECT_EQ(AnswerRequest(Read(1, 0xE9), helper.policy, ports_refused, helper.ports).status,
            AnswerStatus::kRefused);
  // None of the refused requests reached the ports.
  EXPECT_TRUE(helper.done.empty());
}

TEST(HelperSession, AnswersEveryRequestUntilThePeerCloses) {
  ServedHelper helper;
  // The third request reads back the 5A written by the first, so one session keeps the ports'
  // state across requests.
  helper.Send(Encoded(Write(1, 0x37A, 0x5A)));
  helper.Send(Encoded(Read(1, 0x3FF)));
  helper.Send(Encoded(Read(1, 0x37A)));
  EXPECT_EQ(helper.Serve(), SessionEnd::kPeerClosed);
  const auto answers = helper.Answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].status, AnswerStatus::kDone);
  EXPECT_EQ(answers[2].value, 0x5Au);
  EXPECT_EQ(helper.done.size(), 3u);
}

// A refused step gets no result and ends the run, so completed counts only the steps before it. A
// mismatching expect does get a result, the value it read, but does not count as completed. An
// expect reads its port and so makes an instruction, while a pause makes none: five steps give
// four instructions.
TEST(HelperBatches, StepsRunInOrderUntilTheFirstRefusalOrMismatch) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    RunEnd end;
    std::uint32_t completed;
    std::vector<std::uint32_t> values;  // of the results
    std::size_t instructions;
  } cases[] = {
      {"every step allowed",
       {WriteStep(1, 0x378, 0x5A), ReadStep(1, 0x378), ExpectStep(1, 0x378, 0x50, 0xF0),
        PauseStep(1), ReadStep(1, 0x3FF)},
       RunEnd::kDone, 5, {0, 0x5A, 0x5A, 0, 0}, 4},
      {"a write to a read-only port in the middle",
       {WriteStep(1, 0x378, 1), WriteStep(1, 0x3FF, 2), WriteStep(1, 0x379, 3)},
       RunEnd::kRefused, 1, {0}, 1},
      {"a word read that runs out of the policy's range",
       {ReadStep(1, 0x378), ReadStep(2, 0x37A), ReadStep(1, 0x378)}, RunEnd::kRefused, 1, {0}, 1},
      {"an expect that does not match in the middle",
       {WriteStep(1, 0x378, 0x0F), ExpectStep(1, 0x378, 0x10, 0x10), WriteStep(1, 0x379, 1)},
       RunEnd::kMismatch, 1, {0, 0x0F}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServedHelper helper;
    const StepRun run = AnswerBatch(c.steps, helper.policy, 0, helper.ports);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.completed, c.completed);
    std::vector<std::uint32_t> values;
    for (const StepResult& result : run.results) values.push_back(result.value);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(helper.done.size(), c.instructions);
    // Only a refusal carries a reason.
    EXPECT_EQ(run.reason.empty(), c.end != RunEnd::kRefused) << run.reason;
  }
}

TEST(HelperBatches, ARefusalSaysWhatARequestsRefusalSays) {
  ServedHelper helper;
  // A refused step gets the same reason as a single request for the same access.
  const StepRun run = AnswerBatch({ReadStep(2, 0x37A)}, helper.policy, 0, helper.ports);
  EXPECT_EQ(run.reason, AnswerRequest(Read(2, 0x37A), helper.policy, 0, helper.ports).reason);
  // With ports refused, the pause before the read still completes, so completed is 1 and the errno
  // comes back in the run.
  const StepRun no_ports = AnswerBatch({PauseStep(1), ReadStep(1, 0x378)}, helper.policy, EPERM,
                                       helper.ports);
  EXPECT_EQ(no_ports, (StepRun{RunEnd::kPortsRefused, 1, EPERM, "", no_ports.results}));
  // The policy's refusal still comes first.
  EXPECT_EQ(AnswerBatch({ReadStep(1, 0xE9)}, helper.policy, EPERM, helper.ports).end,
            RunEnd::kRefused);
  EXPECT_TRUE(helper.done.empty());
}

// A pause's result time is the previous step's time plus the pause, not a clock reading, so it can
// be compared exactly. Two pauses in a row, 1 and 3000 microseconds, put the second 3,001,000 ns
// after the read before them. Access steps are only known not to go back in time.
TEST(HelperBatches, APauseEndsItsTimeAfterThePreviousStep) {
  ServedHelper helper;
  const StepRun run = AnswerBatch(
      {ReadStep(1, 0x378), PauseStep(2000), ReadStep(1, 0x378), PauseStep(1), PauseStep(3000),
       WriteStep(1, 0x378, 1)},
      helper.policy, 0, helper.ports);
  ASSERT_EQ(run.end, RunEnd::kDone);
  const auto& at = run.results;
  EXPECT_EQ(at[1].time_ns, at[0].time_ns + 2'000'000);
  EXPECT_GE(at[2].time_ns, at[1].time_ns);
  EXPECT_EQ(at[4].time_ns, at[2].time_ns + 3'001'000);
  EXPECT_GE(at[5].time_ns, at[4].time_ns);
}

// A pause of kLongestPause completes, but the pause after it does not, so the read is never made.
// In the second run the second half pause stops the run: 3 steps complete and 2 reads are made.
TEST(HelperBatches, ARunStopsAtItsTimeLimitButAlwaysMakesItsFirstStep) {
  ServedHelper helper;
  const auto longest = static_cast<std::uint32_t>(kLongestPause.count());
  const StepRun long_pauses = AnswerBatch({PauseStep(longest), PauseStep(1), ReadStep(1, 0x378)},
                                          helper.policy, 0, helper.ports);
  EXPECT_EQ(long_pauses.end, RunEnd::kTimeUp);
  EXPECT_EQ(long_pauses.completed, 1u);
  EXPECT_TRUE(helper.done.empty());
  const StepRun accesses = AnswerBatch(
      {ReadStep(1, 0x378), PauseStep(longest / 2), ReadStep(1, 0x378), PauseStep(longest / 2),
       ReadStep(1, 0x378)},
      helper.policy, 0, helper.ports);
  EXPECT_EQ(accesses.end, RunEnd::kTimeUp);
  EXPECT_EQ(accesses.completed, 3u);
  EXPECT_EQ(helper.done.size(), 2u);
}

// All three messages run against the same ports. The batch sees the first request's write, and the
// last request sees the batch's write. The batch answer is decoded with the 2 steps it was sent
// with.
TEST(HelperSession, AnswersBatchesBetweenRequests) {
  ServedHelper helper;
  helper.Send(Encoded(Write(1, 0x378, 0x11)));
  helper.Send(EncodeBatch({ReadStep(1, 0x378), WriteStep(1, 0x378, 0x22)}));
  helper.Send(Encoded(Read(1, 0x378)));
  EXPECT_EQ(helper.Serve(), SessionEnd::kPeerClosed);
  const auto answers = helper.Messages();
  ASSERT_EQ(answers.size(), 3u);
  const auto batch = DecodeBatchAnswer(answers[1].data(), answers[1].size(), 2);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->end, RunEnd::kDone);
  EXPECT_EQ(batch->results[0].value, 0x11u);
  EXPECT_EQ(DecodeAnswer(answers[2].data(), answers[2].size())->value, 0x22u);
}

// A malformed message between two well-formed ones ends the session. The first request is answered
// and carried out, the malformed one gets no answer, and the third is never read. Every malformed
// request and batch above is tried.
TEST(HelperSession, AMalformedRequestEndsItWithoutAnswerOrInstruction) {
  auto malformed_messages = MalformedRequests();
  for (auto& batch : MalformedBatches()) malformed_messages.push_back(std::move(batch));
  for (const auto& [name, malformed] : malformed_messages) {
    if (malformed.empty()) continue;  // an empty message reads as the peer closing
    SCOPED_TRACE(name);
    ServedHelper helper;
    helper.Send(Encoded(Write(1, 0x378, 1)));
    helper.Send(malformed);
    helper.Send(Encoded(Write(1, 0x379, 2)));
    EXPECT_EQ(helper.Serve(), SessionEnd::kMalformedRequest);
    EXPECT_EQ(helper.Answers().size(), 1u);
    EXPECT_EQ(helper.done, (std::vector<StandInInstruction>{{Direction::kWrite, 1, 0x378, 1}}));
  }
}

// The driver's side, with the stand-in helper as a real process.
constexpr const char* kStandIn = STAND_IN_PORT_HELPER;

// Returns what follows "key:" on that line of /proc/<pid>/status, tab included. It returns an
// empty string when the process or the line is absent. rfind from position 0 matches only at the
// start of a line.
std::string ProcStatusLine(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// std::stoi throws if there is no PPid line, as for a process already reaped.
pid_t ParentOf(pid_t pid) { return std::stoi(ProcStatusLine(pid, "PPid")); }

// A child that has ended but is not yet waited for: a zombie.
void WaitUntilEnded(pid_t pid) {
  // Polls every 10 ms, at most 500 times, about five seconds, and returns either way; the caller's
  // next check shows whether the child ended.
  for (int i = 0; i < 500 && ProcStatusLine(pid, "State").find("zombie") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The null check covers LastFailure giving null; the placeholder keeps the streamed failure
// message printable.
std::string Failure() {
  const char* failure = LastFailure();
  return failure != nullptr ? failure : "(no failure)";
}

TEST(PortHelperSession, StartsTheHelperOnceAndForwardsEveryAccess) {
  // The session starts no helper until the first transfer. That helper is a child of this process
  // and is kept for every later transfer. The reads show the byte order of the double word
  // written: 56 at E1, 1234 at E2.
  PortHelperSession session(kStandIn, "brimo");
  EXPECT_FALSE(session.Running());
  ASSERT_TRUE(session.Transfer(Write(4, 0xE0, 0x12345678))) << Failure();
  const pid_t helper = session.helper_pid();
  EXPECT_EQ(ParentOf(helper), getpid());
  EXPECT_EQ(session.Transfer(Read(1, 0xE1))->value, 0x56u);
  EXPECT_EQ(session.Transfer(Read(2, 0xE2))->value, 0x1234u);
  EXPECT_EQ(session.Transfer(Read(4, 0xE0))->value, 0x12345678u);
  EXPECT_EQ(session.helper_pid(), helper);
}

TEST(PortHelperSession, ForwardsABatchAndAMalformedOneEndsTheHelper) {
  PortHelperSession session(kStandIn, "brimo");
  // The fourth step expects 0 at E0, where 78 lies, so the run stops there with 3 steps completed
  // and 4 results, the last being the 78 read. A mismatch does not end the helper: the next
  // transfer still reads the double word.
  const auto run = session.TransferBatch({WriteStep(4, 0xE0, 0x12345678), ReadStep(1, 0xE1),
                                          ExpectStep(2, 0xE2, 0x1234, 0xFFFF),
                                          ExpectStep(1, 0xE0, 0, 0xFF), ReadStep(1, 0xE0)});
  ASSERT_TRUE(run) << Failure();
  EXPECT_EQ(run->end, RunEnd::kMismatch);
  EXPECT_EQ(run->completed, 3u);
  ASSERT_EQ(run->results.size(), 4u);
  EXPECT_EQ(run->results[1].value, 0x56u);
  EXPECT_EQ(run->results[3].value, 0x78u);
  EXPECT_EQ(session.Transfer(Read(4, 0xE0))->value, 0x12345678u);
  ClearFailure();
  // A pause of 0 is malformed, so the helper ends with exit status 4 without answering, and the
  // batch fails with that reason.
  EXPECT_FALSE(session.TransferBatch({PauseStep(0)}));
  EXPECT_EQ(Failure(),
            "Brimo's port helper ended before it answered (exit status 4); the next access "
            "starts it again");
}

// Run by root, the stand-in helper starts with every capability, as the
// installed one starts with cap_sys_rawio: it gives them all up before it
// answers.
TEST(PortHelperSession, TheHelperHoldsNoCapabilityOnceItAnswers) {
  PortHelperSession session(kStandIn, "brimo");
  // The first transfer makes sure the helper has started and answered before its status is read.
  ASSERT_TRUE(session.Transfer(Read(1, 0)));
  for (const char* set : {"CapPrm", "CapEff", "CapAmb"}) {
    EXPECT_EQ(ProcStatusLine(session.helper_pid(), set), "\t0000000000000000") << set;
  }
}

TEST(PortHelperSession, TheHelperGetsAnEmptyEnvironmentAndNoOtherDescriptor) {
  int inherited[2];
  // A child that closed nothing would inherit this pipe, yet the helper must hold only
  // kHelperDescriptor.
  ASSERT_EQ(pipe(inherited), 0);  // not close-on-exec
  PortHelperSession session(kStandIn, "brimo");
  ASSERT_TRUE(session.Transfer(Read(1, 0)));
  const std::string process = "/proc/" + std::to_string(session.helper_pid());
  std::vector<std::string> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd")) {
    descriptors.push_back(entry.path().filename());
  }
  EXPECT_EQ(descriptors, std::vector<std::string>{std::to_string(kHelperDescriptor)});
  std::stringstream environment;
  // The environ file lists each variable followed by a zero byte, so an empty file means no
  // variable.
  environment << std::ifstream(process + "/environ").rdbuf();
  EXPECT_EQ(environment.str(), "");
  close(inherited[0]);
  close(inherited[1]);
}

TEST(PortHelperSession, AHelperThatDiedFailsOneAccessAndTheNextStartsANewOne) {
  PortHelperSession session(kStandIn, "brimo");
  ASSERT_TRUE(session.Transfer(Write(1, 0x300, 0xAA)));
  const pid_t first = session.helper_pid();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // Waiting until the killed helper is a zombie makes the next transfer find it ended instead of
  // racing with its death.
  WaitUntilEnded(first);
  ClearFailure();
  // The first transfer after the death fails and names the signal; it does not retry on its own.
  EXPECT_FALSE(session.Transfer(Read(1, 0x300)));
  EXPECT_EQ(Failure(),
            "Brimo's port helper ended before it answered (killed by signal 9); the next access "
            "starts it again");
  ClearFailure();
  // The following transfer starts a new helper, which has not seen the AA written to 300.
  const auto answer = session.Transfer(Read(1, 0x300));
  ASSERT_TRUE(answer) << Failure();
  EXPECT_EQ(answer->value, 0u);  // a new stand-in, with a fresh I/O space
  EXPECT_NE(session.helper_pid(), first);
}

// The kernel's parent death signal follows the thread that started the
// helper, not the process: a first access on a thread that has ended since
// must not have taken the helper with it.
TEST(PortHelperSession, TheHelperOutlivesTheThreadThatMadeTheFirstAccess) {
  PortHelperSession session(kStandIn, "brimo");
  bool written = false;
  // The first transfer is made on a thread that ends right away, so the helper is started from
  // that thread.
  std::thread([&] { written = session.Transfer(Write(1, 0x300, 0x5A)).has_value(); }).join();
  ASSERT_TRUE(written);
  const pid_t helper = session.helper_pid();
  // The signal comes as the thread's end is completed, after join() returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ClearFailure();
  const auto answer = session.Transfer(Read(1, 0x300));
  ASSERT_TRUE(answer) << Failure();
  // The same helper, still holding 5A, answers.
  EXPECT_EQ(answer->value, 0x5Au);
  EXPECT_EQ(session.helper_pid(), helper);
}

TEST(PortHelperSession, AForkedChildStartsAHelperOfItsOwn) {
  PortHelperSession session(kStandIn, "brimo");
  ASSERT_TRUE(session.Transfer(Write(1, 0x300, 0x11)));
  const pid_t parents_helper = session.helper_pid();
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  // The child's exit codes tell the parent which check failed. 10 means the session still counted
  // the parent's helper as running, 11 that the read failed or saw the parent's value, and 12 that
  // no helper of its own was started.
  if (child == 0) {
    if (session.Running()) _exit(10);
    const auto answer = session.Transfer(Read(1, 0x300));
    if (!answer || answer->value != 0) _exit(11);  // the parent's helper holds 11
    const pid_t own = session.helper_pid();
    _exit(own != parents_helper && ParentOf(own) == getpid() ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // The child left the parent's helper untouched, and it still holds 11.
  EXPECT_EQ(session.Transfer(Read(1, 0x300))->value, 0x11u);
  EXPECT_EQ(session.helper_pid(), parents_helper);
}

// A program, forked from this test, that starts a helper through its
// session and then makes a child (with fork or _Fork) that sleeps until it
// is killed. With leave_session the program then leaves its session, as a
// program that ends normally does: it closes its end and waits for the
// helper; otherwise it ends through _exit at once.
struct ProgramWithSleeper {
  pid_t program;
  pid_t helper;
  pid_t sleeper;
};

// Both children leave through _exit, so neither runs this test process's exit handlers. The pipe
// brings back the pids of the helper and of the sleeper.
ProgramWithSleeper StartProgramWithSleeper(pid_t (*make_child)(), bool leave_session) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  const pid_t program = fork();
  if (program == 0) {
    {
      PortHelperSession session(kStandIn, "brimo");
      if (!session.Transfer(Read(1, 0))) _exit(1);
      // make_child runs after the helper has started, so the sleeper is made while the connection
      // is open.
      const pid_t pids[2] = {session.helper_pid(), make_child()};
      if (pids[1] == 0) {
        // The sleeper blocks in pause until the test kills it.
        pause();
        _exit(0);
      }
      if (write(report[1], pids, sizeof pids) != sizeof pids) _exit(2);
      // Without leave_session the program ends here, before the session's destructor runs.
      if (!leave_session) _exit(0);
    }
    _exit(0);
  }
  pid_t pids[2] = {0, 0};
  // The read blocks until the program has written both pids.
  EXPECT_EQ(read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
  close(report[0]);
  close(report[1]);
  return {program, pids[0], pids[1]};
}

// Waits up to ten seconds for a child to end: its pid then, or 0.
pid_t EndedWithinTenSeconds(pid_t child, int* status) {
  pid_t ended = 0;
  // Polls with WNOHANG every 10 ms, up to 1000 times; waitpid returns 0 while the child still
  // runs.
  for (int i = 0; i < 1000 && (ended = waitpid(child, status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ended;
}

// A child that fork() made lets go of the connection at once: the program,
// ending, waits for its helper, which must see the end of the connection
// though the child sleeps on. A program that left through _exit would never
// wait for its helper, and could not show this.
TEST(PortHelperSession, TheProgramEndsWhileAChildItForkedSleeps) {
  const ProgramWithSleeper started = StartProgramWithSleeper(fork, true);
  int status = -1;
  const pid_t ended = EndedWithinTenSeconds(started.program, &status);
  // The sleeper is killed in every case, so a program still waiting can finish and be reaped.
  kill(started.sleeper, SIGKILL);
  if (ended == 0) waitpid(started.program, &status, 0);  // the sleeper's end lets it go on
  waitpid(started.sleeper, nullptr, 0);  // reaped here if this process is its subreaper
  EXPECT_EQ(ended, started.program) << "the program waited for its helper while its child slept";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The program ends while its connection stays open in a process that it
// made without fork()'s handlers (as _Fork does), which keeps the copy: the
// helper must end with the program all the same.
TEST(PortHelperSession, TheHelperDoesNotOutliveTheProgram) {
  // Orphans of this test process come back to it, so that it can wait for
  // the helper once the program that started it has ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // _Fork copies the connection into the sleeper without fork's handlers, and the program ends
  // without leaving its session. So the connection stays open in the sleeper after the program has
  // ended.
  const ProgramWithSleeper started = StartProgramWithSleeper(_Fork, false);
  // Once the program is reaped, its orphaned helper comes back to this process, which is the
  // subreaper.
  waitpid(started.program, nullptr, 0);
  int status = 0;
  const pid_t ended = EndedWithinTenSeconds(started.helper, &status);
  kill(started.sleeper, SIGKILL);
  waitpid(started.sleeper, nullptr, 0);
  // A helper still running after ten seconds is killed and reaped so it does not outlive the test.
  if (ended == 0) {
    kill(started.helper, SIGKILL);
    waitpid(started.helper, nullptr, 0);
  }
  ASSERT_EQ(ended, started.helper) << "the helper outlived the program";
  // The helper is expected to be ended by SIGKILL rather than to exit by itself.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// These are three ways a first transfer fails, each with the reason LastFailure must give. The
// helper may be absent, or exit at once with status 0. It may also get a malformed request, a word
// at FFFF, and exit with status 4.
TEST(PortHelperSession, SaysWhyTheHelperCouldNotServe) {
  const struct {
    const char* helper;
    PortRequest request;
    const char* failure;
  } cases[] = {
      {"/nonexistent/brimo-port-helper", Read(1, 0x3FF),
       "Brimo's port helper /nonexistent/brimo-port-helper is missing, so only root may use "
       "ports: an administrator installs Brimo again"},
      {"/bin/true", Read(1, 0x3FF),  // ends at once
       "Brimo's port helper ended before it answered (exit status 0); the next access starts "
       "it again"},
      // The helper reads the request, finds it malformed and ends: no answer.
      {kStandIn, Read(2, 0xFFFF),
       "Brimo's port helper ended before it answered (exit status 4); the next access starts "
       "it again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    ClearFailure();
    PortHelperSession session(c.helper, "brimo");
    EXPECT_FALSE(session.Transfer(c.request));
    EXPECT_EQ(Failure(), c.failure);
  }
}

// The stand-in helper started by hand, not by the driver.
int ExitStatusOfHelperRunAs(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};
  // Whatever this process has there, the helper's descriptor is no socket.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opening /dev/null on kHelperDescriptor gives the helper a descriptor there that is not a
  // socket.
  posix_spawn_file_actions_addopen(&actions, kHelperDescriptor, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, kStandIn, &actions, nullptr, argv.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PortHelperStart, ServesOnlyTheProgramThatStartedItOverItsSocket) {
  // This process spawns the helper, so this pid is the helper's real parent.
  const std::string me = std::to_string(getpid());
  // With no pid, with pid 1, or with a pid followed by other characters, the helper answers
  // kHelperNotStartedByDriver. Given this process's own parent instead, it answers
  // kHelperParentEnded.
  EXPECT_EQ(ExitStatusOfHelperRunAs({kStandIn}), kHelperNotStartedByDriver);
  EXPECT_EQ(ExitStatusOfHelperRunAs({kStandIn, "1"}), kHelperNotStartedByDriver);
  EXPECT_EQ(ExitStatusOfHelperRunAs({kStandIn, me + "x"}), kHelperNotStartedByDriver);
  EXPECT_EQ(ExitStatusOfHelperRunAs({kStandIn, std::to_string(getppid())}), kHelperParentEnded);
  // The right parent, but no socket on its descriptor.
  EXPECT_EQ(ExitStatusOfHelperRunAs({kStandIn, me}), kHelperNotStartedByDriver);
}

// Builds a struct group whose name and member list point into the fixture's own string and
// vectors. So the fixture must stay in place while entry is used: a copy's entry would still point
// into the original.
struct GroupFixture {
  std::string name = "brimo";
  std::vector<std::string> member_names;
  std::vector<char*> members;
  struct group entry {};
  GroupFixture(gid_t gid, std::vector<std::string> names) : member_names(std::move(names)) {
    for (std::string& member : member_names) members.push_back(member.data());
    // gr_mem ends with a null pointer, as group entries from the C library do.
    members.push_back(nullptr);
    entry.gr_name = name.data();
    entry.gr_gid = gid;
    entry.gr_mem = members.data();
  }
};

// StandingIn takes the group, the user and the group ids of the current session. A user is a
// member through the member list or through the primary group. Only a session that holds the
// group's id is kInSession; a member without it gets kNotInSession. Holding the group in the
// session is enough even for a non-member. A null user is no member, and a null group gives
// kNoSuchGroup.
TEST(PortGroup, TellsAMemberOfThisSessionFromOneWhoMustLogInAgainAndANonMember) {
  GroupFixture brimo(900, {"alice", "carol"});
  std::string alice_name = "alice", bob_name = "bob", dave_name = "dave";
  struct passwd alice {}, bob {}, dave {};
  alice.pw_name = alice_name.data();
  alice.pw_gid = 1000;
  bob.pw_name = bob_name.data();
  bob.pw_gid = 1001;
  dave.pw_name = dave_name.data();
  dave.pw_gid = 900;  // the group is his primary group
  EXPECT_EQ(StandingIn(&brimo.entry, &alice, {1000, 900, 24}), GroupStanding::kInSession);
  EXPECT_EQ(StandingIn(&brimo.entry, &alice, {1000, 24}), GroupStanding::kNotInSession);
  EXPECT_EQ(StandingIn(&brimo.entry, &dave, {1002}), GroupStanding::kNotInSession);
  EXPECT_EQ(StandingIn(&brimo.entry, &bob, {1001}), GroupStanding::kNotMember);
  EXPECT_EQ(StandingIn(&brimo.entry, nullptr, {1001}), GroupStanding::kNotMember);
  // Whoever has the group in this session may run the helper.
  EXPECT_EQ(StandingIn(&brimo.entry, &bob, {1001, 900}), GroupStanding::kInSession);
  EXPECT_EQ(StandingIn(nullptr, &alice, {1000, 900}), GroupStanding::kNoSuchGroup);
}

// Brimo cuts a reason past 300 characters; none of ours comes near it, with
// a long path to the helper and the policy of a build for /usr/local.
TEST(PortMessages, EveryReasonStaysWellBelowThreeHundredCharacters) {
  // The helper path is long, with 32 characters after the library directory, to test the reasons
  // that name it; each reason must stay under 250 characters.
  const std::string path = "/usr/lib/x86_64-linux-gnu/brimo/" + std::string(32, 'p');
  const std::string policy = "/usr/local/etc/brimo/ports";
  const std::string reasons[] = {
      messages::NotInPortGroup(std::string(32, 'n'), "brimo"),
      messages::PortGroupNotInSession("brimo"),
      messages::NoPortGroup("brimo"),
      messages::HelperMissing(path),
      messages::HelperNotPermitted(path, "brimo", EACCES),
      messages::HelperNotStarted(path, ENOEXEC),
      messages::HelperWithoutCapability(path),
      messages::HelperEnded(SIGKILL),  // the wait status of a process killed by it
      messages::HelperNotUnderstood(path),
      messages::LockedDown("confidentiality"),
      messages::NoPortIo(ENOSYS),
      messages::KernelRefused(0xFFFC, 4, EIO),
  };
  for (const std::string& reason : reasons) EXPECT_LT(reason.size(), 250u) << reason;
}

// The helper's reasons travel in its answers, which hold kLongestReason
// characters: a longer one would be cut.
TEST(PortMessages, EveryReasonOfTheHelperFitsItsAnswer) {
  const std::string policy = "/usr/local/etc/brimo/ports";
  // Each reason the helper sends, built with long arguments such as a five-digit line and an
  // 80-character access, must fit in kLongestReason.
  const std::string reasons[] = {
      messages::PolicyMissing(policy, policy),
      messages::PolicyMissing(policy, "/usr/local/etc/brimo"),
      messages::PolicyNotReached(policy, "/usr/local/etc/brimo", ENAMETOOLONG),
      messages::PolicyUnsafe(policy, messages::OwnedByUser(policy, 4294967294u)),
      messages::PolicyInvalid(policy, 99999, messages::NotAnAccess(std::string(80, 'x'))),
      messages::PolicyUnreadable(policy, EACCES),
      messages::PolicyTooLong(policy, kLongestPolicyFile),
  };
  for (const std::string& reason : reasons) {
    EXPECT_LE(reason.size(), kLongestReason) << reason;
  }
}

}  // namespace
}  // namespace zkbrimo
