// The port policy: which ports the members of Brimo's group may use through
// the port helper, as an administrator wrote it in a root-owned text file.
//
// Grammar, line by line:
//   # a comment runs from # to the end of the line, on any line
//   378-37A rw      ports 378 to 37A (both included), read and write
//   3F8 - 3FF r     ports 3F8 to 3FF, read only
//   &HE9 rw         one port; &H before a port is allowed, as Brimo writes it
// A port is hex, 0 to FFFF (digits in either case, leading zeros allowed).
// Blanks (spaces, tabs, a carriage return) separate the words and may stand
// around the hyphen. The access is r or rw, in lower case. A blank line or a
// comment line says nothing. No two lines may name the same port.
//
// An access is allowed when every port it touches is allowed for its
// direction: a double word at the last port of a range is refused whole.
// A file with a line that does not follow the grammar is refused whole, with
// the number of the line, never half trusted; so is a file that anyone but
// root could change. No file at all allows every port.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helper_protocol.h"

namespace zkbrimo {

struct PortRange {
  std::uint16_t first;
  std::uint16_t last;
  bool writable;
  int line;
  bool operator==(const PortRange&) const = default;
};

struct PolicyLineError {
  int line;
  std::string why;
};

std::variant<std::vector<PortRange>, PolicyLineError> ParsePortPolicy(std::string_view text);

class PortPolicy {
 public:
  // No policy file: every port, read and write.
  static PortPolicy EveryPort();
  static PortPolicy Ranges(std::string file, std::vector<PortRange> ranges);
  // A policy file that cannot be trusted or read: every access is refused
  // with this reason.
  static PortPolicy RefuseAll(std::string reason);

  // nullopt when the policy allows the access; otherwise why not.
  std::optional<std::string> Refusal(const PortRequest& request) const;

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

// The largest policy file read; a longer one is refused.
inline constexpr std::size_t kLongestPolicyFile = 64 * 1024;

// Reads the policy file. Its directories come first: whoever may write one
// of them could replace the file or remove it (which would allow every
// port). Reads nothing but the file, and looks up no names.
PortPolicy LoadPortPolicy(const std::string& file);

// Why a policy file (or, with directory set, one of its directories) with
// this status is unsafe: anyone but root could change it. nullopt when safe.
std::optional<std::string> UnsafeBecause(const struct stat& status, std::string_view path,
                                         bool directory);

// What the file system holds at a path: its status, a symbolic link not
// followed, and a link's target. nullopt when there is nothing there.
struct PathEntry {
  struct stat status;
  std::string link_target;
};
using PathLookUp = std::function<std::optional<PathEntry>(const std::string& path)>;
std::optional<PathEntry> LookUpPath(const std::string& path);

// Why the policy's directory is unsafe, or nullopt. The directories are
// walked as the kernel resolves the path, from /: every directory passed
// through, and so every one that holds a symbolic link on the way, must be
// root's alone, as whoever could write one of them could replace what it
// holds, or remove the policy file (which would allow every port). The walk
// ends at the first name that does not exist.
std::optional<std::string> UnsafeDirectories(const std::string& directory,
                                             const PathLookUp& look_up);

}  // namespace zkbrimo
