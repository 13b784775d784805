// What the port helper's fuzz targets share: the policy they parse from the
// head of their input, and the properties that any instruction the helper
// made must have, computed here independently from the parsed ranges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drivers/stand_in_ports.h"
#include "helper_protocol.h"
#include "port_policy.h"

namespace helper_fuzzing {

using namespace zkbrimo;

inline void Require(bool property) {
  if (!property) std::abort();
}

// The policy text up to the input's first NUL, and the ranges it allows
// (none when the file is refused).
struct FuzzedPolicy {
  PortPolicy policy;
  std::vector<PortRange> ranges;
  std::size_t end_of_text;
};

// A parse that succeeded: ranges in file order, each first <= last, none
// overlapping another.
inline void CheckRanges(const std::vector<PortRange>& ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    Require(ranges[i].first <= ranges[i].last);
    Require(i == 0 || ranges[i - 1].line < ranges[i].line);
    for (std::size_t j = 0; j < i; ++j) {
      Require(ranges[i].last < ranges[j].first || ranges[j].last < ranges[i].first);
    }
  }
}

inline FuzzedPolicy PolicyAtHead(std::string_view input) {
  const std::size_t end_of_text = std::min(input.find('\0'), input.size());
  const auto parsed = ParsePortPolicy(input.substr(0, end_of_text));
  // The good ranges of a refused file obey the same rules as a trusted one's.
  CheckRanges(parsed.ranges);
  if (!parsed.bad_lines.empty()) {
    int previous = 0;
    for (const BadPolicyLine& bad : parsed.bad_lines) {
      Require(bad.line > previous && !bad.why.empty());
      previous = bad.line;
    }
    return {PortPolicy::RefuseAll("refused at line " + std::to_string(parsed.bad_lines[0].line)),
            {}, end_of_text};
  }
  return {PortPolicy::Ranges("/etc/brimo/ports", parsed.ranges), parsed.ranges, end_of_text};
}

inline bool Allowed(const std::vector<PortRange>& ranges, const PortRequest& request) {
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
inline bool WithinGrants(const StandInPorts& ports, const StandInInstruction& made) {
  for (int i = 0; i < made.bytes; ++i) {
    const std::uint32_t port = made.port + static_cast<std::uint32_t>(i);
    const bool granted = std::any_of(ports.asked.begin(), ports.asked.end(), [&](const auto& grant) {
      return grant.first <= port && port < std::uint32_t{grant.first} + grant.second;
    });
    if (!granted) return false;
  }
  return true;
}

}  // namespace helper_fuzzing
