// Any policy file and any requests to the port helper: nothing crashes, a
// malformed request ends the session, and the stand-in port instructions
// behind the helper's seam see exactly one instruction, the one asked for,
// for each request that the policy allows, computed here independently from
// the parsed ranges, within the ports granted before the first request, and
// none for any other.
//
// Input: the policy text, a NUL byte, then the messages, each as one length
// byte (0 to 31) and that many bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drivers/stand_in_ports.h"
#include "helper_protocol.h"
#include "port_helper.h"
#include "port_policy.h"

namespace {

using namespace zkbrimo;

void Require(bool property) {
  if (!property) std::abort();
}

// A parse that succeeded: ranges in file order, each first <= last, none
// overlapping another.
void CheckRanges(const std::vector<PortRange>& ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    Require(ranges[i].first <= ranges[i].last);
    Require(i == 0 || ranges[i - 1].line < ranges[i].line);
    for (std::size_t j = 0; j < i; ++j) {
      Require(ranges[i].last < ranges[j].first || ranges[j].last < ranges[i].first);
    }
  }
}

bool Allowed(const std::vector<PortRange>& ranges, const PortRequest& request) {
  for (int i = 0; i < request.bytes; ++i) {
    const std::uint32_t port = request.port + static_cast<std::uint32_t>(i);
    bool covered = false;
    for (const PortRange& range : ranges) {
      covered = covered || (range.first <= port && port <= range.last &&
                            (range.writable || request.direction == Direction::kRead));
    }
    if (!covered) return false;
  }
  return true;
}

// Every port of the instruction within the ports asked of the kernel before
// the first request, as the kernel itself would enforce once the helper
// holds no capability. Its grants are per port: an access may span two
// adjacent ranges of the policy, each granted on its own.
bool WithinGrants(const StandInPorts& ports, const StandInInstruction& made) {
  for (int i = 0; i < made.bytes; ++i) {
    const std::uint32_t port = made.port + static_cast<std::uint32_t>(i);
    const bool granted = std::any_of(ports.asked.begin(), ports.asked.end(), [&](const auto& grant) {
      return grant.first <= port && port < std::uint32_t{grant.first} + grant.second;
    });
    if (!granted) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end_of_policy = std::min(input.find('\0'), input.size());
  const auto parsed = ParsePortPolicy(input.substr(0, end_of_policy));
  std::vector<PortRange> ranges;  // none allowed when the file is refused
  // The good ranges of a refused file obey the same rules as a trusted one's.
  CheckRanges(parsed.ranges);
  const PortPolicy policy = [&] {
    if (!parsed.bad_lines.empty()) {
      int previous = 0;
      for (const BadPolicyLine& bad : parsed.bad_lines) {
        Require(bad.line > previous && !bad.why.empty());
        previous = bad.line;
      }
      return PortPolicy::RefuseAll("refused at line " + std::to_string(parsed.bad_lines[0].line));
    }
    ranges = parsed.ranges;
    return PortPolicy::Ranges("/etc/brimo/ports", ranges);
  }();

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
