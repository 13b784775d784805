/*
 * Builds the English texts of the helper's refusals of a policy file: why the whole file is not
 * used, why a file or directory is unsafe, and what is wrong with one line. Each function joins
 * fixed phrases with its arguments and keeps no state. Ports are shown through HexText and
 * PortsText, and error numbers through DescribeError. Any word taken from a file goes through
 * Quoted, which bounds its length and replaces bytes that are not printable.
 */
#include "policy_messages.h"

#include <cstring>

#include "port_text.h"

namespace zkbrimo::messages {
namespace {

// Longer words are cut to this many characters and end with "...".
constexpr std::size_t kLongestQuotedWord = 20;

// A word from a policy file, which may hold any bytes: what is not
// printable ASCII is shown as ?.
std::string Quoted(std::string_view word) {
  std::string shown;
  for (const char c : word.substr(0, kLongestQuotedWord)) {
    // Any byte outside space to tilde becomes ?, including tabs and the bytes of UTF-8. Those
    // bytes fall outside the range whether char is signed or not.
    shown += c >= ' ' && c <= '~' ? c : '?';
  }
  // For example, a word of 25 characters shows its first 20 and then "...", all within quotes.
  return "\"" + shown + (word.size() > kLongestQuotedWord ? "...\"" : "\"");
}

}  // namespace

std::string DescribeError(int error) {
  // strerrordesc_np, a glibc function, gives the untranslated description, unlike strerror. It
  // gives null for a number it does not know, and the message then shows the bare number.
  const char* description = strerrordesc_np(error);
  return description != nullptr ? description : "error " + std::to_string(error);
}

std::string PolicyRange(std::uint16_t first, std::uint16_t last, bool writable) {
  // A single port is shown alone, not as a range from itself to itself.
  if (first == last) return HexText(first) + (writable ? " (read and write)" : " (read only)");
  return HexText(first) + " to " + HexText(last) +
         (writable ? " (read and write)" : " (read only)");
}

// A plain reinstall keeps a conffile that an administrator deleted; only
// --force-confmiss puts it back.
std::string PolicyMissing(std::string_view file, std::string_view absent) {
  // The missing part is named only when it is not the file itself, so a missing directory on the
  // way is named too.
  const std::string where = absent == file ? "" : " (" + std::string(absent) + " does not exist)";
  // BRIMO_PACKAGE_FILE must expand to a string literal, because it is joined to the literals
  // around it at compile time.
  return "the port policy " + std::string(file) + " is missing" + where +
         ", so no port may be used: an administrator restores it with \"sudo dpkg -i "
         "--force-confmiss " BRIMO_PACKAGE_FILE "\" or \"sudo cmake --install build\"";
}

std::string PolicyNotReached(std::string_view file, std::string_view path, int error) {
  return "the port policy " + std::string(file) + " could not be reached, so no port may be used: " +
         "looking up " + std::string(path) + " failed (" + DescribeError(error) + ")";
}

std::string PolicyUnsafe(std::string_view file, std::string_view why) {
  return "the port policy " + std::string(file) + " is unsafe, so no port may be used: " +
         std::string(why) + "; an administrator makes the file and its directories root's alone";
}

std::string PolicyInvalid(std::string_view file, int line, std::string_view why) {
  return "the port policy " + std::string(file) + " is refused, so no port may be used: line " +
         std::to_string(line) + ": " + std::string(why) + "; an administrator corrects it";
}

std::string PolicyUnreadable(std::string_view file, int error) {
  return "the port policy " + std::string(file) + " could not be read (" + DescribeError(error) +
         "), so no port may be used; an administrator makes it readable (mode 0644)";
}

std::string PolicyTooLong(std::string_view file, std::size_t limit) {
  return "the port policy " + std::string(file) + " is longer than " + std::to_string(limit) +
         " bytes and refused, so no port may be used; an administrator shortens it";
}

// The owner is shown as a user id number, not looked up as a name.
std::string OwnedByUser(std::string_view path, unsigned uid) {
  return std::string(path) + " is owned by user " + std::to_string(uid) + ", not by root";
}

// The group is shown as a group id number, not looked up as a name.
std::string WritableByGroup(std::string_view path, unsigned gid) {
  return std::string(path) + " is writable by group " + std::to_string(gid);
}

std::string WritableByEveryone(std::string_view path) {
  return std::string(path) + " is writable by everyone";
}

std::string SymbolicLink(std::string_view path) {
  return std::string(path) + " is a symbolic link, not the file itself";
}

std::string NotARegularFile(std::string_view path) {
  return std::string(path) + " is not a regular file";
}

std::string NotADirectory(std::string_view path) { return std::string(path) + " is not a directory"; }

std::string NotAPort(std::string_view word) {
  return Quoted(word) + " is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)";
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
  // The caller passes the ports that the two ranges share. The verb agrees with one port or
  // several.
  return PortsText(first, last) + (first == last ? " is" : " are") + " already listed on line " +
         std::to_string(other_line);
}

}  // namespace zkbrimo::messages
