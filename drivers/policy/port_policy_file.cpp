/*
 * Parses a port policy file and decides whether the helper may trust it. LoadPortPolicy makes the
 * path absolute. WalkToDirectory then goes down from / one component at a time through descriptors
 * opened with O_PATH and O_NOFOLLOW, using UnsafeBecause to require that each directory is root's
 * and writable by no one else. It follows symbolic links by putting their targets in front of the
 * components still to walk. The file is opened in the last directory reached, checked the same
 * way, read up to kLongestPolicyFile bytes and parsed; any bad line refuses the whole file.
 */
#include "port_policy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <iterator>
#include <map>
#include <utility>

#include "policy_messages.h"

namespace zkbrimo {
namespace {

// A carriage return counts as a blank, so lines that end in CR LF parse the same as lines that end
// in LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexDigitValue(char c) {
  // Only called on characters that IsHexDigit accepted, which are tested as digits, then upper
  // case, then lower case.
  return c <= '9' ? c - '0' : c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

// Reads one line's words. Words end at blanks; a port also ends at a hyphen.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }
  // c is consumed only when it is the next character after any blanks; otherwise nothing is
  // consumed.
  bool Take(char c) {
    SkipBlanks();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // The word may be empty: when nothing is left, or when a hyphen that ends the word comes first.
  // For example, "-3FF" read as a port gives an empty word, which Port refuses.
  std::string_view Word(bool hyphen_ends_it) {
    SkipBlanks();
    std::size_t length = 0;
    while (length < rest_.size() && !IsBlank(rest_[length]) &&
           !(hyphen_ends_it && rest_[length] == '-')) {
      ++length;
    }
    const std::string_view word = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return word;
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

// Bare hex as the policy files already deployed write it, &H as Brimo writes
// it, 0x as brimo-io and shells write it.
std::optional<std::uint16_t> Port(std::string_view word) {
  // The prefix is dropped only when the word has at least two characters. A word that is only a
  // prefix, such as "0x", is then left empty and refused.
  if (word.size() >= 2 && ((word[0] == '&' && (word[1] == 'H' || word[1] == 'h')) ||
                           (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')))) {
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : word) {
    if (!IsHexDigit(c)) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(c));
    // The value is checked after each digit, so leading zeros are allowed and value cannot
    // overflow. For example, "0FFFF" gives 0xFFFF, while "10000" is refused.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// One line without its comment: nothing, a range, or why it is not valid.
std::variant<std::monostate, PortRange, std::string> ParseLine(std::string_view line,
                                                                int number) {
  LineReader reader(line);
  // A line of only blanks, its comment already cut, gives nothing rather than an error.
  if (reader.AtEnd()) return std::monostate{};
  const std::string_view first_word = reader.Word(true);
  const auto first = Port(first_word);
  if (!first) return messages::NotAPort(first_word);
  auto last = first;
  // The hyphen may have blanks around it or not. The first word stops at the hyphen and Take skips
  // blanks, so "378-37A" and "378 - 37A" read alike.
  if (reader.Take('-')) {
    const std::string_view last_word = reader.Word(true);
    last = Port(last_word);
    if (!last) return messages::NotAPort(last_word);
    if (*last < *first) return messages::RangeBackwards(*first, *last);
  }
  // A port or range with no access word after it.
  if (reader.AtEnd()) return messages::NoAccess();
  const std::string_view access = reader.Word(false);
  if (access != "r" && access != "rw") return messages::NotAnAccess(access);
  // Anything after the access refuses the line, and the message names the next word.
  if (!reader.AtEnd()) return messages::MoreThanOneEntry(reader.Word(false));
  return PortRange{*first, *last, access == "rw", number};
}

// Empty names, which come from a double, leading or trailing slash, are dropped, and so is ".".
// ".." is kept for the walk to handle. For example, "/a//b/./c" gives a, b, c.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") components.emplace_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

std::string Joined(const std::string& directory, const std::string& name) {
  // Keeps the root from giving a double slash: "/" and "etc" give "/etc".
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// More links than this on the way is a loop, as for the kernel.
constexpr int kMostSymbolicLinks = 40;

// Turns a descriptor from an O_PATH open into the entry it holds: its status and, for a link, the
// link's target. A negative descriptor or a failed call gives errno instead. entry owns the
// descriptor from the start, so the descriptor is closed on every early return.
LookedUp EntryHeldBy(int descriptor) {
  if (descriptor < 0) return errno;
  PathEntry entry{{}, "", Descriptor(descriptor)};
  if (fstat(descriptor, &entry.status) != 0) return errno;
  if (S_ISLNK(entry.status.st_mode)) {
    char target[PATH_MAX];
    // With an empty path, readlinkat reads the link that the O_PATH descriptor itself holds.
    const ssize_t length = readlinkat(descriptor, "", target, sizeof target);
    if (length < 0) return errno;
    entry.link_target.assign(target, static_cast<std::size_t>(length));
  }
  return entry;
}

// Reads the policy from the file opened in its directory.
PolicyVerdict ReadPolicyFile(int descriptor, const std::string& file) {
  struct stat status {};
  // The open descriptor is checked, not the path, so the file that is read is the file that was
  // checked. It must be a regular file owned by root and writable by no one else.
  if (fstat(descriptor, &status) != 0) {
    return RefusedPolicy{PolicyRefusal::kUnreadable, messages::PolicyUnreadable(file, errno)};
  }
  if (auto why = UnsafeBecause(status, file, false)) {
    return RefusedPolicy{PolicyRefusal::kUnsafe, messages::PolicyUnsafe(file, *why)};
  }
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // Reading stops once text is longer than the limit, so at most one buffer beyond it is held. A
  // file of exactly kLongestPolicyFile bytes is read to its end and accepted.
  while (text.size() <= kLongestPolicyFile &&
         (got = read(descriptor, buffer, sizeof buffer)) != 0) {
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return RefusedPolicy{PolicyRefusal::kUnreadable, messages::PolicyUnreadable(file, errno)};
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > kLongestPolicyFile) {
    return RefusedPolicy{PolicyRefusal::kTooLong, messages::PolicyTooLong(file, kLongestPolicyFile)};
  }
  ParsedPolicy parsed = ParsePortPolicy(text);
  // Every bad line was collected, but only the first is reported.
  if (!parsed.bad_lines.empty()) {
    const BadPolicyLine& first = parsed.bad_lines.front();
    return RefusedPolicy{PolicyRefusal::kInvalid,
                         messages::PolicyInvalid(file, first.line, first.why)};
  }
  return TrustedPolicy{file, std::move(parsed.ranges)};
}

// The range already listed that shares a port with this one, the one with the
// lowest such port first; null when none does. listed: the ranges so far, by
// their first port; they do not overlap each other.
const PortRange* Overlapping(const PortRange& range,
                             const std::map<std::uint16_t, PortRange>& listed) {
  // Listed ranges do not overlap, so only two of them can meet the new range: the last one
  // starting at or before its first port, and the first one starting after it. The earlier one is
  // tried first because it holds the lower shared port.
  const auto after = listed.upper_bound(range.first);
  if (after != listed.begin() && std::prev(after)->second.last >= range.first) {
    return &std::prev(after)->second;
  }
  if (after != listed.end() && after->second.first <= range.last) return &after->second;
  return nullptr;
}

}  // namespace

ParsedPolicy ParsePortPolicy(std::string_view text) {
  ParsedPolicy parsed;
  std::map<std::uint16_t, PortRange> by_first_port;
  int number = 0;
  std::size_t start = 0;
  // The loop runs while start <= size, so text after the last newline still forms a line. A text
  // that ends in a newline ends with one empty line, and an empty text is one empty line; both
  // parse as nothing.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++number;
    std::string_view line = text.substr(start, end - start);
    // A # starts a comment anywhere on the line, even in the middle of a word.
    line = line.substr(0, line.find('#'));
    auto line_read = ParseLine(line, number);
    if (auto* why = std::get_if<std::string>(&line_read)) {
      parsed.bad_lines.push_back({number, std::move(*why)});
    } else if (const auto* range = std::get_if<PortRange>(&line_read)) {
      if (const PortRange* other = Overlapping(*range, by_first_port)) {
        parsed.bad_lines.push_back(
            {number, messages::Overlaps(std::max(range->first, other->first),
                                        std::min(range->last, other->last), other->line)});
      } else {
        by_first_port.emplace(range->first, *range);
        parsed.ranges.push_back(*range);
      }
    }
    start = end + 1;
  }
  return parsed;
}

std::optional<std::string> UnsafeBecause(const struct stat& status, std::string_view path,
                                         bool directory) {
  // The checks run in this order, so a link is reported as a link whatever its owner. The group's
  // write bit refuses the entry whatever the group is.
  if (S_ISLNK(status.st_mode)) return messages::SymbolicLink(path);
  if (directory && !S_ISDIR(status.st_mode)) return messages::NotADirectory(path);
  if (!directory && !S_ISREG(status.st_mode)) return messages::NotARegularFile(path);
  if (status.st_uid != 0) return messages::OwnedByUser(path, status.st_uid);
  if ((status.st_mode & S_IWOTH) != 0) return messages::WritableByEveryone(path);
  if ((status.st_mode & S_IWGRP) != 0) return messages::WritableByGroup(path, status.st_gid);
  return std::nullopt;
}

Descriptor::~Descriptor() {
  // A descriptor is closed only when one is held (not negative); a moved-from Descriptor holds -1.
  if (descriptor_ >= 0) close(descriptor_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    // Closes what this one held before taking other's, and sets other to -1 so that only one of
    // them closes it. Assigning a Descriptor to itself changes nothing.
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

// O_PATH opens / without needing read permission, only so that the walk can look at it and go on
// from it.
LookedUp KernelFileTree::Root() { return EntryHeldBy(open("/", O_PATH | O_CLOEXEC)); }

LookedUp KernelFileTree::Entry(const PathEntry& directory, const std::string&,
                               const std::string& name) {
  // The directory's path is not used here: name is opened inside the held directory. O_NOFOLLOW
  // together with O_PATH gives the link itself, so the walk sees every link.
  return EntryHeldBy(openat(directory.held.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

WalkEnd WalkToDirectory(const std::string& directory, FileTree& tree) {
  LookedUp root = tree.Root();
  if (const int* error = std::get_if<int>(&root)) return FailedLookUp{"/", *error};
  // / itself must be a directory that only root may write.
  if (auto why = UnsafeBecause(std::get<PathEntry>(root).status, "/", true)) {
    return UnsafePath{*why};
  }
  // The directories from / to where the walk stands, as ".." goes back.
  std::vector<ReachedDirectory> way;
  way.push_back({std::move(std::get<PathEntry>(root)), "/"});
  std::deque<std::string> pending = Components(directory);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      // Going up from / stays at /. ".." goes back along way, the directories actually walked, not
      // through the directory's own ".." entry.
      if (way.size() > 1) way.pop_back();
      continue;
    }
    const std::string path = Joined(way.back().path, name);
    LookedUp found = tree.Entry(way.back().entry, way.back().path, name);
    if (const int* error = std::get_if<int>(&found)) {
      // A name that does not exist, or an earlier name that is not a directory, counts as a
      // missing file, reported with the path up to that name.
      if (*error == ENOENT || *error == ENOTDIR) return AbsentPath{path};
      return FailedLookUp{path, *error};
    }
    PathEntry& entry = std::get<PathEntry>(found);
    if (S_ISLNK(entry.status.st_mode)) {
      // Its directory is root's alone, so it points where root wants.
      if (++links > kMostSymbolicLinks) return UnsafePath{messages::SymbolicLink(path)};
      const std::deque<std::string> target = Components(entry.link_target);
      // The target's components go before those still pending, so the walk goes on through them. A
      // relative target continues from the link's directory; an absolute one continues from /,
      // because way is cut back to / alone.
      pending.insert(pending.begin(), target.begin(), target.end());
      if (entry.link_target.rfind('/', 0) == 0) way.resize(1);
      continue;
    }
    if (auto why = UnsafeBecause(entry.status, path, true)) return UnsafePath{*why};
    way.push_back({std::move(entry), path});
  }
  // The directory reached last. way is never empty, because ".." never takes / off it.
  return std::move(way.back());
}

PolicyVerdict LoadPortPolicy(const std::string& file) {
  std::string path = file;
  // A relative or empty name is joined to the current directory.
  if (path.empty() || path.front() != '/') {
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) {
      return RefusedPolicy{PolicyRefusal::kUnreadable, messages::PolicyUnreadable(file, errno)};
    }
    path = Joined(directory, path);
  }
  // path is now absolute, so a slash is always found. The part before it is walked and the part
  // after it is the file's name. For "/policy" the directory part is empty, which walks to /
  // itself.
  const std::size_t slash = path.rfind('/');
  KernelFileTree tree;
  WalkEnd walk = WalkToDirectory(path.substr(0, slash), tree);
  if (const auto* absent = std::get_if<AbsentPath>(&walk)) {
    return RefusedPolicy{PolicyRefusal::kMissing, messages::PolicyMissing(path, absent->path)};
  }
  if (const auto* unsafe = std::get_if<UnsafePath>(&walk)) {
    return RefusedPolicy{PolicyRefusal::kUnsafe, messages::PolicyUnsafe(path, unsafe->why)};
  }
  if (const auto* failed = std::get_if<FailedLookUp>(&walk)) {
    return RefusedPolicy{PolicyRefusal::kNotReached,
                         messages::PolicyNotReached(path, failed->path, failed->error)};
  }
  // O_NONBLOCK: a FIFO in the file's place must not hold the helper up
  // before it is refused.
  const Descriptor policy(openat(std::get<ReachedDirectory>(walk).entry.held.get(),
                                 path.c_str() + slash + 1,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // With O_NOFOLLOW, a link in the file's place fails the open with ELOOP, and that is reported
  // below as unsafe.
  if (policy.get() >= 0) return ReadPolicyFile(policy.get(), path);
  const int error = errno;
  if (error == ENOENT) {
    return RefusedPolicy{PolicyRefusal::kMissing, messages::PolicyMissing(path, path)};
  }
  if (error == ELOOP) {
    return RefusedPolicy{PolicyRefusal::kUnsafe,
                         messages::PolicyUnsafe(path, messages::SymbolicLink(path))};
  }
  return RefusedPolicy{PolicyRefusal::kUnreadable, messages::PolicyUnreadable(path, error)};
}

}  // namespace zkbrimo
