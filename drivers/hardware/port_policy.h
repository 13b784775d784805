// The port policy as the port helper enforces it: which accesses the members
// of Brimo's group may make, from the policy file's verdict
// (drivers/policy/port_policy_file.h).
//
// An access is allowed when every port it touches is allowed for its
// direction: a double word at the last port of a range is refused whole.
// A file the helper does not trust refuses every access, with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper_protocol.h"
#include "port_policy_file.h"

namespace zkbrimo {

class PortPolicy {
 public:
  // Every port, read and write: the stand-in helpers' policy, which no file
  // gives (a file that allows every port says so in a range).
  static PortPolicy EveryPort();
  static PortPolicy Ranges(std::string file, std::vector<PortRange> ranges);
  // A policy file that is missing, or cannot be trusted or read: every
  // access is refused with this reason.
  static PortPolicy RefuseAll(std::string reason);
  // What the helper does with a file's verdict (LoadPortPolicy).
  static PortPolicy Judged(PolicyVerdict verdict);

  // nullopt when the policy allows the access; otherwise why not.
  std::optional<std::string> Refusal(const PortRequest& request) const;

  // The ranges of ports that some access may touch, as the helper asks the
  // kernel for them before its first request: none when every access is
  // refused. Their access and line say nothing.
  std::vector<PortRange> UsablePorts() const;

 private:
  enum class Kind { kEveryPort, kRanges, kRefuseAll };
  PortPolicy(Kind kind, std::string file, std::vector<PortRange> ranges, std::string reason);
  bool Allows(std::uint16_t port, Direction direction) const;
  std::string AllowedRanges(std::size_t room) const;

  Kind kind_;
  std::string file_;
  std::vector<PortRange> ranges_;
  std::string reason_;
  // Per port, for a policy of ranges: none, read only, read and write.
  std::vector<std::uint8_t> access_;
};

}  // namespace zkbrimo
