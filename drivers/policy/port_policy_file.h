// The port policy file: which ports the members of Brimo's group may use
// through the port helper, as an administrator wrote it in a root-owned text
// file, and whether it may be trusted. Shared by the port helper, which
// enforces it (drivers/hardware/port_policy.h), and by brimo-io's policy
// command, which shows the helper's verdict on a file.
//
// Grammar, line by line:
//   # a comment runs from # to the end of the line, on any line
//   378-37A rw      ports 378 to 37A (both included), read and write
//   3F8 - 3FF r     ports 3F8 to 3FF, read only
//   &HE9 rw         one port; &H before a port is allowed, as Brimo writes it
//   0x80 rw         and 0x, as brimo-io and shells write it
// A port is hex, 0 to FFFF (digits in either case, leading zeros allowed).
// Blanks (spaces, tabs, a carriage return) separate the words and may stand
// around the hyphen. The access is r or rw, in lower case. A blank line or a
// comment line says nothing. No two lines may name the same port.
//
// A file with a line that does not follow the grammar is refused whole, with
// the number of each bad line, never half trusted; so is a file that anyone
// but root could change. No file at all refuses every access: a deleted
// file, or a directory on a file system that failed to mount, must not open
// every port.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zkbrimo {

struct PortRange {
  std::uint16_t first;
  std::uint16_t last;
  bool writable;
  int line;
  bool operator==(const PortRange&) const = default;
};

struct BadPolicyLine {
  int line;
  std::string why;
  bool operator==(const BadPolicyLine&) const = default;
};

// What one reading of a whole policy text found: the good ranges, and every
// bad line in order, each range checked against the good lines before it.
// The text is to be trusted only when bad_lines is empty.
struct ParsedPolicy {
  std::vector<PortRange> ranges;
  std::vector<BadPolicyLine> bad_lines;
};

ParsedPolicy ParsePortPolicy(std::string_view text);

// The largest policy file read; a longer one is refused.
inline constexpr std::size_t kLongestPolicyFile = 64 * 1024;

// Why the helper does not trust a policy file.
enum class PolicyRefusal {
  kMissing,     // the file, or a directory on its way, is not there
  kNotReached,  // a directory on its way could not be looked at
  kUnsafe,      // anyone but root could change it, or it is a link
  kUnreadable,  // it could not be opened or read
  kTooLong,     // longer than kLongestPolicyFile
  kInvalid,     // a line breaks the grammar
};

// A file the helper trusts: the ranges it allows.
struct TrustedPolicy {
  std::string file;
  std::vector<PortRange> ranges;
};

// A file the helper does not trust, so that it refuses every access: why,
// in the words the helper gives for each refused access.
struct RefusedPolicy {
  PolicyRefusal kind;
  std::string reason;
};

using PolicyVerdict = std::variant<TrustedPolicy, RefusedPolicy>;

// Reads the policy file (a relative path is taken from the current
// directory) and judges it as the port helper does. Its directories come
// first, walked from / as the kernel resolves the path (WalkToDirectory);
// then the file is opened in the last of them, by its descriptor, never
// through its path again. Reads nothing but the file.
PolicyVerdict LoadPortPolicy(const std::string& file);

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
