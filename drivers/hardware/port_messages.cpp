/*
 * Builds the English reasons the hardware driver and its port helper give for a failed access, by
 * joining fixed phrases with the helper's path, the group, the ports and the error passed in. Each
 * function returns a new string and keeps no state. Error numbers are worded by DescribeError from
 * policy_messages.h and port ranges by PortsText. Only HelperEnded looks inside its argument,
 * choosing a suffix from a waitpid() status.
 */
#include "port_messages.h"

#include <sys/wait.h>

#include "policy_messages.h"
#include "port_text.h"

namespace zkbrimo::messages {
namespace {

// A view as a string of its own, so that + can join it to others.
std::string AsString(std::string_view text) { return std::string(text); }

}  // namespace

std::string NotInPortGroup(std::string_view login, std::string_view group) {
  // The group is named twice: once as the group the user is not in, and once in the command that
  // adds login to it.
  return "you are not in the group " + AsString(group) +
         ", whose members may use ports through Brimo's port helper: an administrator runs "
         "\"sudo adduser " + AsString(login) + " " + AsString(group) +
         "\", then you log out and log in again";
}

std::string PortGroupNotInSession(std::string_view group) {
  return "you were added to the group " + AsString(group) +
         " after this session began, so it does not count yet: log out and log in again";
}

std::string NoPortGroup(std::string_view group) {
  return "the group " + AsString(group) +
         ", whose members may use ports through Brimo's port helper, does not exist: Brimo is "
         "not installed completely; an administrator installs it again";
}

std::string HelperMissing(std::string_view helper) {
  return "Brimo's port helper " + AsString(helper) +
         " is missing, so only root may use ports: an administrator installs Brimo again";
}

std::string HelperNotPermitted(std::string_view helper, std::string_view group, int error) {
  // error is the errno that running the helper failed with. The text also names the owner, group
  // and mode the helper file needs for members of group to run it.
  return "Brimo's port helper " + AsString(helper) + " may not be run (" + DescribeError(error) +
         ") although you are in the group " + AsString(group) + ": it must be owned by root:" +
         AsString(group) + " with mode 0750; an administrator installs Brimo again";
}

std::string HelperNotStarted(std::string_view helper, int error) {
  return "Brimo's port helper " + AsString(helper) + " could not be started: " + DescribeError(error);
}

std::string HelperWithoutCapability(std::string_view helper) {
  return "Brimo's port helper " + AsString(helper) +
         " runs without the capability cap_sys_rawio, perhaps because its file system cannot "
         "hold capabilities: an administrator installs Brimo on one that can";
}

std::string HelperEnded(std::optional<int> wait_status) {
  // how stays empty when no status could be had, or when the status shows neither a signal nor an
  // exit. The message then gives no cause.
  std::string how;
  // A signal is checked first. For example, a status from SIGKILL adds " (killed by signal 9)".
  if (wait_status && WIFSIGNALED(*wait_status)) {
    how = " (killed by signal " + std::to_string(WTERMSIG(*wait_status)) + ")";
  } else if (wait_status && WIFEXITED(*wait_status)) {
    how = " (exit status " + std::to_string(WEXITSTATUS(*wait_status)) + ")";
  }
  return "Brimo's port helper ended before it answered" + how +
         "; the next access starts it again";
}

std::string HelperNotUnderstood(std::string_view helper) {
  return "Brimo's port helper " + AsString(helper) +
         " gave an answer this driver does not understand: an administrator installs Brimo "
         "again, so that both come from one version";
}

std::string LockedDown(std::string_view mode) {
  return "the kernel is locked down (" + AsString(mode) +
         "), which forbids I/O port access even to root; boot it without lockdown to use real "
         "ports";
}

std::string NoPortIo(int error) {
  return "this kernel provides no I/O port access (" + DescribeError(error) +
         "); on such a machine use the simulated I/O space driver";
}

std::string KernelRefused(std::uint16_t first, int count, int error) {
  // The range ends count - 1 ports past first, and the sum is cut to 16 bits. For example, first
  // 0x3F8 with count 8 names 0x3F8 to 0x3FF.
  return "the kernel refused access to " +
         PortsText(first, static_cast<std::uint16_t>(first + count - 1)) + ": " +
         DescribeError(error);
}

std::string PolicyForbids(std::string_view file, std::string_view access,
                          std::string_view allowed) {
  return "the port policy " + AsString(file) + " does not allow a " + AsString(access) +
         "; it allows " + AsString(allowed);
}

std::string PolicyRangeList(std::string_view listed, std::size_t not_listed) {
  // not_listed counts the ranges that AllowedRanges left out for lack of room. When none were left
  // out, the list stands alone; otherwise a count is added, as in "... and 3 more".
  if (not_listed == 0) return AsString(listed);
  return AsString(listed) + " and " + std::to_string(not_listed) + " more";
}

// AllowedRanges gives this for a policy of ranges that lists none.
std::string PolicyAllowsNoPort() { return "no port"; }

}  // namespace zkbrimo::messages
