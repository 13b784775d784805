// Every reason that the hardware driver and its port helper give for a
// failed access, in words a user or an administrator can act on. Brimo shows
// a reason as "The byte read of port &H3FF failed: <reason>." and cuts it
// past 300 characters; the helper's answers hold at most kLongestReason (247)
// characters. Ports are written as users type them: &H3FF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zkbrimo::messages {

// Starting the port helper. The helper may be run by members of the group
// only.
std::string NotInPortGroup(std::string_view login, std::string_view group);
std::string PortGroupNotInSession(std::string_view group);
std::string NoPortGroup(std::string_view group);
std::string HelperMissing(std::string_view helper);
std::string HelperNotPermitted(std::string_view helper, std::string_view group, int error);
std::string HelperNotStarted(std::string_view helper, int error);

// The running helper.
std::string HelperWithoutCapability(std::string_view helper);
// wait_status: from waitpid(), when the helper could be waited for.
std::string HelperEnded(std::optional<int> wait_status);
std::string HelperNotUnderstood(std::string_view helper);

// The kernel.
std::string LockedDown(std::string_view mode);
std::string NoPortIo(int error);
std::string KernelRefused(std::uint16_t first, int count, int error);

// The port policy's refusal of one access (the policy file's own messages
// are in policy_messages.h). access: "byte write of port &H3FF"; allowed:
// the ranges it allows, from PolicyRange (policy_messages.h) and PolicyRangeList.
std::string PolicyForbids(std::string_view file, std::string_view access,
                          std::string_view allowed);
std::string PolicyRangeList(std::string_view listed, std::size_t not_listed);
std::string PolicyAllowsNoPort();

}  // namespace zkbrimo::messages
