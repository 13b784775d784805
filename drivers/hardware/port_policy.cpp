/*
 * Turns a policy file's verdict into a PortPolicy and judges each request against it. A policy of
 * ranges expands its ranges, when it is built, into a per-port table of 65536 access levels, so
 * each port of a request takes one lookup. The other two kinds need no table and answer every
 * request alike. A refusal names the denied access and lists as many allowed ranges as fit in the
 * helper's longest answer.
 */
#include "port_policy.h"

#include <utility>

#include "policy_messages.h"
#include "port_messages.h"

namespace zkbrimo {
namespace {

// The access level held per port in access_. kReadWrite includes reading, so a read needs any
// level but kNoAccess.
constexpr std::uint8_t kNoAccess = 0;
constexpr std::uint8_t kReadOnly = 1;
constexpr std::uint8_t kReadWrite = 2;
// One table entry for each 16-bit port number, 0 to 0xFFFF.
constexpr std::size_t kPorts = 0x10000;

}  // namespace

PortPolicy::PortPolicy(Kind kind, std::string file, std::vector<PortRange> ranges,
                       std::string reason)
    : kind_(kind), file_(std::move(file)), ranges_(std::move(ranges)), reason_(std::move(reason)) {
  // Only a policy of ranges builds the table; for the other kinds access_ stays empty. Refusal
  // returns before it reaches Allows for those kinds.
  if (kind_ != Kind::kRanges) return;
  access_.assign(kPorts, kNoAccess);
  for (const PortRange& range : ranges_) {
    // port is 32 bits wide, so a range that ends at 0xFFFF ends the loop instead of wrapping round
    // to 0. Where ranges share a port, a later range overwrites an earlier one.
    for (std::uint32_t port = range.first; port <= range.last; ++port) {
      access_[port] = range.writable ? kReadWrite : kReadOnly;
    }
  }
}

PortPolicy PortPolicy::EveryPort() { return PortPolicy(Kind::kEveryPort, "", {}, ""); }

PortPolicy PortPolicy::Ranges(std::string file, std::vector<PortRange> ranges) {
  return PortPolicy(Kind::kRanges, std::move(file), std::move(ranges), "");
}

PortPolicy PortPolicy::RefuseAll(std::string reason) {
  return PortPolicy(Kind::kRefuseAll, "", {}, std::move(reason));
}

PortPolicy PortPolicy::Judged(PolicyVerdict verdict) {
  // A trusted file becomes a policy of its ranges. Any other verdict is taken as a RefusedPolicy,
  // whose reason refuses every access.
  if (auto* trusted = std::get_if<TrustedPolicy>(&verdict)) {
    return Ranges(std::move(trusted->file), std::move(trusted->ranges));
  }
  return RefuseAll(std::move(std::get<RefusedPolicy>(verdict).reason));
}

bool PortPolicy::Allows(std::uint16_t port, Direction direction) const {
  const std::uint8_t access = access_[port];
  // A read needs either level of access; a write needs read and write.
  return direction == Direction::kRead ? access != kNoAccess : access == kReadWrite;
}

std::optional<std::string> PortPolicy::Refusal(const PortRequest& request) const {
  if (kind_ == Kind::kEveryPort) return std::nullopt;
  if (kind_ == Kind::kRefuseAll) return reason_;
  bool allowed = true;
  // Every byte of a wide access must be allowed. For example, a 4-byte read at 0x37A is refused
  // when only 0x378 to 0x37A are readable, because 0x37B is not. The sum is cut to 16 bits, so a
  // wide access at 0xFFFF goes on to port 0.
  for (int i = 0; i < request.bytes; ++i) {
    allowed = allowed && Allows(static_cast<std::uint16_t>(request.port + i), request.direction);
  }
  if (allowed) return std::nullopt;
  const std::string access = AccessText(request);
  // The message is built once with an empty list to measure what the fixed text, the file and the
  // access take. The list then gets whatever remains of kLongestReason, or 0 when the fixed part
  // already fills it.
  const std::size_t used = messages::PolicyForbids(file_, access, "").size();
  return messages::PolicyForbids(file_, access,
                                 AllowedRanges(kLongestReason > used ? kLongestReason - used : 0));
}

std::vector<PortRange> PortPolicy::UsablePorts() const {
  switch (kind_) {
    // One writable range over every port; its line is 0.
    case Kind::kEveryPort: return {{0, 0xFFFF, true, 0}};
    case Kind::kRanges: return ranges_;
    case Kind::kRefuseAll: break;
  }
  return {};
}

// As many of the allowed ranges as fit in room characters, with a count of
// the rest.
std::string PortPolicy::AllowedRanges(std::size_t room) const {
  if (ranges_.empty()) return messages::PolicyAllowsNoPort();
  // count_room is the widest " and N more" tail that could be needed, measured with kPorts as a
  // count larger than any real one.
  const std::size_t count_room = messages::PolicyRangeList("", kPorts).size();
  std::string listed;
  std::size_t count = 0;
  for (const PortRange& range : ranges_) {
    const std::string next = (count == 0 ? "" : ", ") +
                             messages::PolicyRange(range.first, range.last, range.writable);
    const bool last = count + 1 == ranges_.size();
    // A range is listed only while it fits, together with room for the count when it is not the
    // last. Once one range does not fit, it and all later ranges are only counted. The list
    // therefore keeps the file's order and never skips a range to fit a later one.
    if (listed.size() + next.size() + (last ? 0 : count_room) > room) break;
    listed += next;
    ++count;
  }
  return messages::PolicyRangeList(listed, ranges_.size() - count);
}

}  // namespace zkbrimo
