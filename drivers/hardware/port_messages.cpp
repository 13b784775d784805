#include "port_messages.h"

#include <sys/wait.h>

#include <cstring>

#include "port_text.h"

namespace zkbrimo::messages {
namespace {

constexpr std::size_t kLongestQuotedWord = 20;

// A word from a policy file, which may hold any bytes: what is not
// printable ASCII is shown as ?.
std::string Quoted(std::string_view word) {
  std::string shown;
  for (const char c : word.substr(0, kLongestQuotedWord)) {
    shown += c >= ' ' && c <= '~' ? c : '?';
  }
  return "\"" + shown + (word.size() > kLongestQuotedWord ? "...\"" : "\"");
}

std::string Ports(std::uint16_t first, std::uint16_t last) {
  if (first == last) return "port " + HexText(first);
  return "ports " + HexText(first) + " to " + HexText(last);
}

// A view as a string of its own, so that + can join it to others.
std::string AsString(std::string_view text) { return std::string(text); }

// glibc's English description: every message is in English, and the port
// helper, which reads no file but the policy, must not load translations.
std::string Describe(int error) {
  const char* description = strerrordesc_np(error);
  return description != nullptr ? description : "error " + std::to_string(error);
}

}  // namespace

std::string NotInPortGroup(std::string_view login, std::string_view group) {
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
  return "Brimo's port helper " + AsString(helper) + " may not be run (" + Describe(error) +
         ") although you are in the group " + AsString(group) + ": it must be owned by root:" +
         AsString(group) + " with mode 0750; an administrator installs Brimo again";
}

std::string HelperNotStarted(std::string_view helper, int error) {
  return "Brimo's port helper " + AsString(helper) + " could not be started: " + Describe(error);
}

std::string HelperWithoutCapability(std::string_view helper) {
  return "Brimo's port helper " + AsString(helper) +
         " runs without the capability cap_sys_rawio, perhaps because its file system cannot "
         "hold capabilities: an administrator installs Brimo on one that can";
}

std::string HelperEnded(std::optional<int> wait_status) {
  std::string how;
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
  return "this kernel provides no I/O port access (" + Describe(error) +
         "); on such a machine use the simulated I/O space driver";
}

std::string KernelRefused(std::uint16_t first, int count, int error) {
  return "the kernel refused access to " +
         Ports(first, static_cast<std::uint16_t>(first + count - 1)) + ": " +
         Describe(error);
}

std::string PolicyForbids(std::string_view file, std::string_view access,
                          std::string_view allowed) {
  return "the port policy " + AsString(file) + " does not allow a " + AsString(access) +
         "; it allows " + AsString(allowed);
}

std::string PolicyRange(std::uint16_t first, std::uint16_t last, bool writable) {
  if (first == last) return HexText(first) + (writable ? " (read and write)" : " (read only)");
  return HexText(first) + " to " + HexText(last) +
         (writable ? " (read and write)" : " (read only)");
}

std::string PolicyRangeList(std::string_view listed, std::size_t not_listed) {
  if (not_listed == 0) return AsString(listed);
  return AsString(listed) + " and " + std::to_string(not_listed) + " more";
}

std::string PolicyAllowsNoPort() { return "no port"; }

// A plain reinstall keeps a conffile that an administrator deleted; only
// --force-confmiss puts it back.
std::string PolicyMissing(std::string_view file, std::string_view absent) {
  const std::string where = absent == file ? "" : " (" + AsString(absent) + " does not exist)";
  return "the port policy " + AsString(file) + " is missing" + where +
         ", so no port may be used: an administrator restores it with \"sudo dpkg -i "
         "--force-confmiss " BRIMO_PACKAGE_FILE "\" or \"sudo cmake --install build\"";
}

std::string PolicyNotReached(std::string_view file, std::string_view path, int error) {
  return "the port policy " + AsString(file) + " could not be reached, so no port may be used: " +
         "looking up " + AsString(path) + " failed (" + Describe(error) + ")";
}

std::string PolicyUnsafe(std::string_view file, std::string_view why) {
  return "the port policy " + AsString(file) + " is unsafe, so no port may be used: " +
         AsString(why) + "; an administrator makes the file and its directories root's alone";
}

std::string PolicyInvalid(std::string_view file, int line, std::string_view why) {
  return "the port policy " + AsString(file) + " is refused, so no port may be used: line " +
         std::to_string(line) + ": " + AsString(why) + "; an administrator corrects it";
}

std::string PolicyUnreadable(std::string_view file, int error) {
  return "the port policy " + AsString(file) + " could not be read (" + Describe(error) +
         "), so no port may be used; an administrator makes it readable (mode 0644)";
}

std::string PolicyTooLong(std::string_view file, std::size_t limit) {
  return "the port policy " + AsString(file) + " is longer than " + std::to_string(limit) +
         " bytes and refused, so no port may be used; an administrator shortens it";
}

std::string OwnedByUser(std::string_view path, unsigned uid) {
  return AsString(path) + " is owned by user " + std::to_string(uid) + ", not by root";
}

std::string WritableByGroup(std::string_view path, unsigned gid) {
  return AsString(path) + " is writable by group " + std::to_string(gid);
}

std::string WritableByEveryone(std::string_view path) {
  return AsString(path) + " is writable by everyone";
}

std::string SymbolicLink(std::string_view path) {
  return AsString(path) + " is a symbolic link, not the file itself";
}

std::string NotARegularFile(std::string_view path) {
  return AsString(path) + " is not a regular file";
}

std::string NotADirectory(std::string_view path) { return AsString(path) + " is not a directory"; }

std::string NotAPort(std::string_view word) {
  return Quoted(word) + " is not a port (hex from 0 to FFFF, with or without &H)";
}

std::string RangeBackwards(std::uint16_t first, std::uint16_t last) {
  return "the range " + HexText(first) + " to " + HexText(last) + " ends before it begins";
}

std::string NotAnAccess(std::string_view word) {
  return Quoted(word) + " is not an access: write r (read only) or rw (read and write)";
}

std::string NoAccess() {
  return "the ports have no access: end the line with r (read only) or rw (read and write)";
}

std::string MoreThanOneEntry(std::string_view word) {
  return Quoted(word) + " follows the access: one range and its access per line";
}

std::string Overlaps(std::uint16_t first, std::uint16_t last, int other_line) {
  return Ports(first, last) + (first == last ? " is" : " are") + " already listed on line " +
         std::to_string(other_line);
}

}  // namespace zkbrimo::messages
