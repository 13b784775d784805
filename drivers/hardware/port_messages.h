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

// The port policy. access: "byte write of port &H3FF"; allowed: the ranges
// it allows, from PolicyRange and PolicyRangeList.
std::string PolicyForbids(std::string_view file, std::string_view access,
                          std::string_view allowed);
std::string PolicyRange(std::uint16_t first, std::uint16_t last, bool writable);
std::string PolicyRangeList(std::string_view listed, std::size_t not_listed);
std::string PolicyAllowsNoPort();

// A policy file that is not used at all: every access is refused.
// absent: the name that is not there, the file itself or a directory on
// its way; path: the one whose look-up failed with error.
std::string PolicyMissing(std::string_view file, std::string_view absent);
std::string PolicyNotReached(std::string_view file, std::string_view path, int error);
std::string PolicyUnsafe(std::string_view file, std::string_view why);
std::string PolicyInvalid(std::string_view file, int line, std::string_view why);
std::string PolicyUnreadable(std::string_view file, int error);
std::string PolicyTooLong(std::string_view file, std::size_t limit);

// Why a policy file or one of its directories is unsafe.
std::string OwnedByUser(std::string_view path, unsigned uid);
std::string WritableByGroup(std::string_view path, unsigned gid);
std::string WritableByEveryone(std::string_view path);
std::string SymbolicLink(std::string_view path);
std::string NotARegularFile(std::string_view path);
std::string NotADirectory(std::string_view path);

// Why a line of a policy file is not valid.
std::string NotAPort(std::string_view word);
std::string RangeBackwards(std::uint16_t first, std::uint16_t last);
std::string NotAnAccess(std::string_view word);
std::string NoAccess();
std::string MoreThanOneEntry(std::string_view word);
std::string Overlaps(std::uint16_t first, std::uint16_t last, int other_line);

}  // namespace zkbrimo::messages
