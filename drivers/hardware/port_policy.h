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
// root could change. No file at all refuses every access: a deleted file, or
// a directory on a file system that failed to mount, must not open every
// port.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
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
  // Every port, read and write: the stand-in helpers' policy, which no file
  // gives (a file that allows every port says so in a range).
  static PortPolicy EveryPort();
  static PortPolicy Ranges(std::string file, std::vector<PortRange> ranges);
  // A policy file that is missing, or cannot be trusted or read: every
  // access is refused with this reason.
  static PortPolicy RefuseAll(std::string reason);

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

// The largest policy file read; a longer one is refused.
inline constexpr std::size_t kLongestPolicyFile = 64 * 1024;

// Reads the policy file (a relative path is taken from the current
// directory). Its directories come first, walked from / as the kernel
// resolves the path (WalkToDirectory); then the file is opened in the last
// of them, by its descriptor, never through its path again. Reads nothing
// but the file.
PortPolicy LoadPortPolicy(const std::string& file);

// Why a policy file (or, with directory set, one of its directories) with
// this status is unsafe: anyone but root could change it. nullopt when safe.
std::optional<std::string> UnsafeBecause(const struct stat& status, std::string_view path,
                                         bool directory);

// A file descriptor, closed with its holder.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
  }
  Descriptor& operator=(Descriptor&& other) noexcept;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// What the walk finds at a name: its status, a symbolic link not followed,
// a link's target, and the descriptor through which the walk goes on from
// it (none in a file tree made up for tests).
struct PathEntry {
  struct stat status;
  std::string link_target;
  Descriptor held;
};
// The entry, or the errno with which looking it up failed.
using LookedUp = std::variant<PathEntry, int>;

// The file system as the walk sees it: each name is looked up in a directory
// that an earlier look-up gave.
class FileTree {
 public:
  virtual ~FileTree() = default;
  virtual LookedUp Root() = 0;
  // The entry called name in directory, whose path is given too.
  virtual LookedUp Entry(const PathEntry& directory, const std::string& path,
                         const std::string& name) = 0;
};

// The kernel's: each directory held open (O_PATH) and looked into by its
// descriptor, a link never followed by the kernel, so that nothing is
// resolved by its path a second time, when it may have changed.
class KernelFileTree final : public FileTree {
 public:
  LookedUp Root() override;
  LookedUp Entry(const PathEntry& directory, const std::string& path,
                 const std::string& name) override;
};

// Where a walk to a directory ended: the directory, safe; a name on the way
// that is not there (the look-up said ENOENT or ENOTDIR); a directory on the
// way that anyone but root could change; or a look-up that failed otherwise.
struct ReachedDirectory {
  PathEntry entry;
  std::string path;
};
struct AbsentPath {
  std::string path;
};
struct UnsafePath {
  std::string why;
};
struct FailedLookUp {
  std::string path;
  int error;
};
using WalkEnd = std::variant<ReachedDirectory, AbsentPath, UnsafePath, FailedLookUp>;

// Walks to the policy's directory from / as the kernel resolves the path:
// every directory passed through, and so every one that holds a symbolic link
// on the way, must be root's alone, as whoever could write one of them could
// replace what it holds, or remove the policy file. Only a name that is not
// there ends the walk early; any other failed look-up refuses it.
WalkEnd WalkToDirectory(const std::string& directory, FileTree& tree);

}  // namespace zkbrimo
