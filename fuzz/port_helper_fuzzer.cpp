// Any policy file and any requests to the port helper: nothing crashes, a
// malformed request ends the session, and the stand-in port instructions
// behind the helper's seam see exactly one instruction, the one asked for,
// for each request that the policy allows, computed here independently from
// the parsed ranges, within the ports granted before the first request, and
// none for any other.
//
// Input: the policy text, a NUL byte, then the messages, each as one length
// byte (0 to 31) and that many bytes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "helper_fuzzing.h"
#include "port_helper.h"

using namespace helper_fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const FuzzedPolicy fuzzed = PolicyAtHead(input);
  const PortPolicy& policy = fuzzed.policy;
  const std::vector<PortRange>& ranges = fuzzed.ranges;
  const std::size_t end_of_policy = fuzzed.end_of_text;

  std::vector<StandInInstruction> done;
  StandInPorts ports(&done);
  Require(GrantUsablePorts(policy, ports) == 0);
  std::size_t at = end_of_policy + 1;
  while (at < size) {
    const std::size_t length = data[at] % 32;
    ++at;
    if (length > size - at) break;
    const auto request = DecodeRequest(data + at, length);
    at += length;
    if (!request) break;  // the helper ends here
    Require(request->port + static_cast<std::uint32_t>(request->bytes) - 1 <= 0xFFFF);
    const std::size_t before = done.size();
    const PortAnswer answer = AnswerRequest(*request, policy, 0, ports);
    const AnswerMessage message = EncodeAnswer(answer);
    const auto decoded = DecodeAnswer(message.data(), message.size());
    Require(decoded && decoded->status == answer.status && decoded->value == answer.value &&
            decoded->reason == answer.reason.substr(0, kLongestReason));
    if (!Allowed(ranges, *request)) {
      Require(answer.status == AnswerStatus::kRefused && !decoded->reason.empty());
      Require(done.size() == before);
      continue;
    }
    Require(answer.status == AnswerStatus::kDone && done.size() == before + 1);
    const StandInInstruction& made = done.back();
    Require(made.direction == request->direction && made.bytes == request->bytes &&
            made.port == request->port && WithinGrants(ports, made));
    Require(request->direction == Direction::kRead || made.value == request->value);
  }
  return 0;
}
