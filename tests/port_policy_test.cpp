// The port policy: what a policy file says, which accesses it allows, and
// which files and directories are trusted to say it.
#include "port_policy.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "port_text.h"

namespace zkbrimo {

void PrintTo(const PortRange& r, std::ostream* os) {
  *os << std::hex << r.first << "-" << r.last << (r.writable ? " rw" : " r") << std::dec
      << " (line " << r.line << ")";
}

namespace {

// Turns every refused line into a test failure that names its line and reason. A partial parse
// then returns no ranges at all, so a case expecting ranges fails outright instead of comparing
// only the lines that were accepted.
std::vector<PortRange> Parsed(const std::string& text) {
  const ParsedPolicy parsed = ParsePortPolicy(text);
  for (const BadPolicyLine& bad : parsed.bad_lines) {
    ADD_FAILURE() << "refused at line " << bad.line << ": " << bad.why;
  }
  return parsed.bad_lines.empty() ? parsed.ranges : std::vector<PortRange>{};
}

TEST(PortPolicyFile, ReadsEveryFormOfTheGrammar) {
  struct Case {
    std::string text;
    std::vector<PortRange> ranges;
  };
  // A single port such as E9 gives a range whose first and last are equal. Leading zeros are
  // accepted as long as the value stays within FFFF.
  const Case cases[] = {
      {"", {}},
      {"# nothing but comments\n\n   \t\n# and blank lines\n", {}},
      {"# teaching lab: the parallel port, and the UART for reading\n"
       "378-37A rw\n3F8-3FF r\nE9 rw\n",
       {{0x378, 0x37A, true, 2}, {0x3F8, 0x3FF, false, 3}, {0xE9, 0xE9, true, 4}}},
      // Blanks around the hyphen, tabs, a comment after the access, a
      // carriage return, &H in either case, no newline at the end.
      {"  378 - 37a\trw # the parallel port\r\n&h3f8 -&H3FF r", {{0x378, 0x37A, true, 1},
                                                                 {0x3F8, 0x3FF, false, 2}}},
      // 0x as brimo-io and shells write a port, in either case, beside the
      // other forms.
      {"0x378-0X37A rw\n3F8 - 0x3ff r\n&HE9 rw\n0x80 rw",
       {{0x378, 0x37A, true, 1}, {0x3F8, 0x3FF, false, 2}, {0xE9, 0xE9, true, 3},
        {0x80, 0x80, true, 4}}},
      // Line ends written by Windows, with no comment to hide the carriage return.
      {"378-37A rw\r\n3F8-3FF r\r\n", {{0x378, 0x37A, true, 1}, {0x3F8, 0x3FF, false, 2}}},
      {"0-FFFF rw", {{0, 0xFFFF, true, 1}}},
      {"00000378-0037A r\nFFFF r", {{0x378, 0x37A, false, 1}, {0xFFFF, 0xFFFF, false, 2}}},
      // A range of one port, written as a range.
      {"80-80 r", {{0x80, 0x80, false, 1}}},
      // Adjacent ranges do not overlap.
      {"378-379 rw\n37A-37B r", {{0x378, 0x379, true, 1}, {0x37A, 0x37B, false, 2}}},
  };
  for (const Case& c : cases) {
    // Puts the policy text into each failure message; the loop otherwise reports only the one
    // shared EXPECT line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parsed(c.text), c.ranges);
  }
}

// Every port, with its examples commented out.
TEST(PortPolicyFile, TheShippedPolicyAllowsEveryPort) {
  // If the file cannot be opened, the copy produces empty text. That parses to no ranges, and the
  // size check below fails.
  std::ifstream file(SHIPPED_PORT_POLICY);
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<PortRange> ranges = Parsed(text.str());
  ASSERT_EQ(ranges.size(), 1u);
  // The expected line is taken from the parsed range itself, because only the span and the access
  // matter. The shipped file may put its one live line anywhere among its commented examples.
  EXPECT_EQ(ranges[0], (PortRange{0, 0xFFFF, true, ranges[0].line}));
}

// Each case expects exactly one bad line, its number and its message; the ranges parsed from the
// good lines are not checked here.
TEST(PortPolicyFile, NamesTheBadLineThatRefusesTheWholeFile) {
  struct Case {
    std::string text;
    int line;
    std::string why;
  };
  // Only the first hyphen splits a range, so in 378-379-37A the rest, "-37A", is read as the
  // access. After a trailing hyphen, the next word is taken as the end port. An overlap names only
  // the ports shared: 3F0-3FA against 3F8-3FF reports &H3F8 to &H3FA. A word longer than 20
  // characters is quoted as its first 20 followed by "...".
  const Case cases[] = {
      {"378-37G rw", 1, "\"37G\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"E9 rw\n0x rw\n# nonsense", 2, "\"0x\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"0x10000 r", 1, "\"0x10000\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"&H0x378 r", 1, "\"&H0x378\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"10000 r", 1, "\"10000\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"&H r", 1, "\"&H\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"- rw", 1, "\"\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"378- rw", 1, "\"rw\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"\n\n37A-378 rw", 3, "the range &H37A to &H378 ends before it begins"},
      {"378-37A", 1,
       "the ports have no access: end the line with r (read only) or rw (read and write)"},
      {"378-37A # rw", 1,
       "the ports have no access: end the line with r (read only) or rw (read and write)"},
      {"378-37A RW", 1, "\"RW\" is not an access: write r (read only) or rw (read and write)"},
      {"378 37A rw", 1, "\"37A\" is not an access: write r (read only) or rw (read and write)"},
      {"378-37A rw r", 1, "\"r\" follows the access: one range and its access per line"},
      {"378-37A rw\n379 r", 2, "port &H379 is already listed on line 1"},
      {"# UART\n3F8-3FF r\n3F0-3FA rw", 3, "ports &H3F8 to &H3FA are already listed on line 2"},
      {"0-FFFF rw\nFFFF r", 2, "port &HFFFF is already listed on line 1"},
      // A later range that ends where an earlier one begins.
      {"3F8-3FF r\n3F0-3F8 rw", 2, "port &H3F8 is already listed on line 1"},
      // A word is quoted short, and what is not printable shows as ?.
      {"3F8-3FF r\n\x01\xC3\xA9 rw", 2,
       "\"???\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
      {"378-379-37A rw", 1,
       "\"-37A\" is not an access: write r (read only) or rw (read and write)"},
      {"ABCDEFABCDEFABCDEFABCDEF r", 1,
       "\"ABCDEFABCDEFABCDEFAB...\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedPolicy parsed = ParsePortPolicy(c.text);
    // Comparing whole vectors makes any extra bad line fail the case too.
    EXPECT_EQ(parsed.bad_lines, (std::vector<BadPolicyLine>{{c.line, c.why}}));
  }
}

// One reading names every bad line, each range checked against the good
// lines before it only: a bad line hides no later one, and claims no port.
TEST(PortPolicyFile, OneReadingNamesEveryBadLine) {
  const ParsedPolicy parsed =
      ParsePortPolicy("378-37A rw\n3F8-3FF r\nzz rw\n3F9 r\n379-380 rx\n\nE9 rx\n379 rw\n37B r");
  EXPECT_EQ(parsed.bad_lines,
            (std::vector<BadPolicyLine>{
                {3, "\"zz\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)"},
                {4, "port &H3F9 is already listed on line 2"},
                {5, "\"rx\" is not an access: write r (read only) or rw (read and write)"},
                {7, "\"rx\" is not an access: write r (read only) or rw (read and write)"},
                {8, "port &H379 is already listed on line 1"}}));
  EXPECT_EQ(parsed.ranges, (std::vector<PortRange>{{0x378, 0x37A, true, 1},
                                                   {0x3F8, 0x3FF, false, 2},
                                                   {0x37B, 0x37B, false, 9}}));
}

// Builds a request of the given width in bytes that starts at port; it touches port through port +
// bytes - 1. The last field is left 0.
PortRequest Read(int bytes, std::uint16_t port) { return {Direction::kRead, bytes, port, 0}; }
PortRequest Write(int bytes, std::uint16_t port) { return {Direction::kWrite, bytes, port, 0}; }

// Only a name for messages: Policy never reads this file. The safety checks use it likewise, as
// the path in their reasons.
constexpr const char* kFile = "/etc/brimo/ports";

// Goes through Parsed, so a typo in a case's policy text fails the test instead of quietly
// dropping a range.
PortPolicy Policy(const std::string& text) { return PortPolicy::Ranges(kFile, Parsed(text)); }

// Read(4, 0x3FC) touches 3FC to 3FF, all within 3F8-3FF r, so it is allowed. Read(4, 0x3FD)
// reaches 400 and is refused whole. Write(4, 0xFFFC) touches FFFC to FFFF, none of which are
// listed.
TEST(PortPolicyAccess, AllowsAnAccessOnlyWhenEveryPortItTouchesIsAllowedForIt) {
  const PortPolicy policy = Policy("378-37A rw\n3F8-3FF r\nE9 rw\n");
  struct Case {
    PortRequest request;
    bool allowed;
  };
  const Case cases[] = {
      {Read(1, 0x378), true},   {Write(1, 0x37A), true},  {Write(2, 0x379), true},
      {Read(1, 0x3FF), true},   {Read(4, 0x3FC), true},   {Write(1, 0xE9), true},
      {Read(2, 0x3F8), true},
      // Running past the end of a range: refused whole.
      {Read(2, 0x37A), false},  {Write(4, 0x378), false}, {Read(4, 0x3FD), false},
      {Read(2, 0xE9), false},   {Read(2, 0xE8), false},
      // Starting before a range.
      {Read(1, 0x377), false},  {Read(2, 0x3F7), false},
      // Read only.
      {Write(1, 0x3FF), false}, {Write(1, 0x3F8), false}, {Write(4, 0x3FC), false},
      // Not listed.
      {Read(1, 0xE0), false},   {Read(1, 0x0), false},    {Write(4, 0xFFFC), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AccessText(c.request));
    // Refusal is empty when the access is allowed and holds a reason when it is refused; only its
    // presence is checked here.
    EXPECT_EQ(!policy.Refusal(c.request).has_value(), c.allowed);
  }
}

// Ports are judged one by one, not against a single range. Read(4, 0x378) touches 378 to 37B,
// spanning both ranges, and both allow reading. Write(2, 0x379) touches 37A, which is read only.
TEST(PortPolicyAccess, AdjacentRangesAllowAnAccessAcrossTheirBorderInTheDirectionBothAllow) {
  const PortPolicy policy = Policy("378-379 rw\n37A-37B r\n");
  EXPECT_FALSE(policy.Refusal(Read(2, 0x379)));
  EXPECT_FALSE(policy.Refusal(Read(4, 0x378)));
  EXPECT_TRUE(policy.Refusal(Write(2, 0x379)));
}

TEST(PortPolicyAccess, ARefusalNamesTheFileTheAccessAndTheRangesAllowed) {
  const PortPolicy policy = Policy("378-37A rw\n3F8-3FF r\nE9 rw\n");
  // The reason gives the width as byte or word and the ports touched, then every range in file
  // order with its access.
  EXPECT_EQ(policy.Refusal(Write(1, 0x3FF)),
            "the port policy /etc/brimo/ports does not allow a byte write of port &H3FF; it "
            "allows &H378 to &H37A (read and write), &H3F8 to &H3FF (read only), &HE9 (read and "
            "write)");
  // Only the opening is compared. The word read at 37A names &H37A to &H37B, one port past the
  // listed range, as the refused span.
  EXPECT_EQ(policy.Refusal(Read(2, 0x37A)).value_or("").substr(0, 84),
            "the port policy /etc/brimo/ports does not allow a word read of ports &H37A to &H37B;");
  // With no ranges at all, the list of allowed ranges becomes "no port".
  EXPECT_EQ(Policy("# nothing yet\n").Refusal(Read(1, 0x378)),
            "the port policy /etc/brimo/ports does not allow a byte read of port &H378; it allows "
            "no port");
}

TEST(PortPolicyAccess, ARefusalListsAsManyRangesAsFitAndCountsTheRest) {
  std::string text;
  // Adds 300 one-port read-only ranges at the even ports 100 through 356. The odd port 101 lies in
  // none of them, so it is refused with a long list.
  for (int port = 0x100; port < 0x100 + 2 * 300; port += 2) text += HexText(port) + " r\n";
  const std::string refusal = Policy(text).Refusal(Read(1, 0x101)).value_or("");
  EXPECT_LE(refusal.size(), kLongestReason);
  const std::size_t and_more = refusal.rfind(" and ");
  ASSERT_NE(and_more, std::string::npos) << refusal;
  // Each listed range contributes exactly one "(" for its access. The listed ranges plus the count
  // after the last " and " must therefore add up to all 300.
  const std::size_t listed =
      static_cast<std::size_t>(std::count(refusal.begin(), refusal.end(), '('));
  // std::stoul reads the count and stops at the space before "more".
  EXPECT_EQ(listed + std::stoul(refusal.substr(and_more + 5)), 300u) << refusal;
  EXPECT_EQ(refusal.substr(refusal.size() - 5), " more");
}

TEST(PortPolicyAccess, TheStandInsPolicyAllowsEveryPortAndARefusingOneNone) {
  // EveryPort allows even a 4-byte write ending at FFFF. RefuseAll returns its given reason,
  // unchanged, for every access.
  EXPECT_FALSE(PortPolicy::EveryPort().Refusal(Write(4, 0xFFFC)));
  EXPECT_FALSE(PortPolicy::EveryPort().Refusal(Write(1, 0xCF8)));
  const PortPolicy untrusted = PortPolicy::RefuseAll("the reason");
  EXPECT_EQ(untrusted.Refusal(Read(1, 0x3FF)), "the reason");
  EXPECT_EQ(untrusted.Refusal(Write(4, 0)), "the reason");
}

// What the helper asks the kernel for before its first request.
TEST(PortPolicyAccess, ThePortsToGrantAreExactlyThoseSomeAccessMayTouch) {
  // Keeps only the ends of each range, so access and line take no part in the comparison.
  const auto ends = [](const PortPolicy& policy) {
    std::vector<std::pair<int, int>> ranges;
    for (const PortRange& range : policy.UsablePorts()) {
      ranges.emplace_back(range.first, range.last);
    }
    return ranges;
  };
  // The usable ports follow the policy's ranges in file order. A policy with no ranges, or one
  // that refuses everything, asks for nothing.
  EXPECT_EQ(ends(Policy("378-37A rw\n3F8-3FF r\nE9 rw\n")),
            (std::vector<std::pair<int, int>>{{0x378, 0x37A}, {0x3F8, 0x3FF}, {0xE9, 0xE9}}));
  EXPECT_EQ(ends(Policy("# nothing yet\n")), (std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(ends(PortPolicy::EveryPort()), (std::vector<std::pair<int, int>>{{0, 0xFFFF}}));
  EXPECT_EQ(ends(PortPolicy::RefuseAll("the reason")), (std::vector<std::pair<int, int>>{}));
}

// Fills in only mode, owner and group and zeroes the rest; these three are all the status checks
// below are given to judge.
struct stat Status(mode_t mode, uid_t uid, gid_t gid) {
  struct stat status {};
  status.st_mode = mode;
  status.st_uid = uid;
  status.st_gid = gid;
  return status;
}

// The directory flag says whether the path must be a directory or a regular file, and a mismatch
// is refused either way. The sticky bit in 01777 does not excuse a directory writable by everyone.
// A group owner that cannot write, as in 0444 with group 1000, is accepted.
TEST(PortPolicySafety, TrustsOnlyWhatRootAloneCanWrite) {
  struct Case {
    struct stat status;
    bool directory;
    const char* why;  // null: safe
  };
  const Case cases[] = {
      {Status(S_IFREG | 0644, 0, 0), false, nullptr},
      {Status(S_IFREG | 0600, 0, 0), false, nullptr},
      {Status(S_IFREG | 0444, 0, 1000), false, nullptr},
      {Status(S_IFDIR | 0755, 0, 0), true, nullptr},
      {Status(S_IFREG | 0644, 1000, 0), false, "/etc/brimo/ports is owned by user 1000, not by root"},
      {Status(S_IFREG | 0664, 0, 1000), false, "/etc/brimo/ports is writable by group 1000"},
      // Even root's own group: root alone may write.
      {Status(S_IFREG | 0664, 0, 0), false, "/etc/brimo/ports is writable by group 0"},
      {Status(S_IFREG | 0646, 0, 0), false, "/etc/brimo/ports is writable by everyone"},
      {Status(S_IFDIR | 0775, 0, 27), true, "/etc/brimo/ports is writable by group 27"},
      {Status(S_IFDIR | 01777, 0, 0), true, "/etc/brimo/ports is writable by everyone"},
      {Status(S_IFDIR | 0755, 1000, 1000), true,
       "/etc/brimo/ports is owned by user 1000, not by root"},
      {Status(S_IFLNK | 0777, 0, 0), false,
       "/etc/brimo/ports is a symbolic link, not the file itself"},
      {Status(S_IFIFO | 0644, 0, 0), false, "/etc/brimo/ports is not a regular file"},
      {Status(S_IFDIR | 0755, 0, 0), false, "/etc/brimo/ports is not a regular file"},
      {Status(S_IFREG | 0644, 0, 0), true, "/etc/brimo/ports is not a directory"},
  };
  for (const Case& c : cases) {
    // Prints the mode in octal to match the table, then switches back to decimal for the uid.
    SCOPED_TRACE(testing::Message() << std::oct << c.status.st_mode << " uid "
                                    << std::dec << c.status.st_uid);
    const auto why = UnsafeBecause(c.status, kFile, c.directory);
    if (c.why == nullptr) {
      // gtest evaluates the streamed message only on failure, so *why is read only when a reason
      // is present.
      EXPECT_FALSE(why) << *why;
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

// The policy's directories, walked as the kernel resolves them, in a file
// tree made up for each case: per path its status and link target, or the
// errno with which looking it up fails. A path not listed is not there.
using MadeUpEntry = std::variant<std::pair<struct stat, std::string>, int>;

// Answers lookups from a map keyed by absolute path. It keeps a reference to that map, which must
// outlive the tree; each case's map lives through its loop iteration.
class MadeUpTree final : public FileTree {
 public:
  explicit MadeUpTree(const std::map<std::string, MadeUpEntry>& entries) : entries_(entries) {}
  LookedUp Root() override { return Find("/"); }
  // Ignores the parent entry and joins the parent's path with the name, so a name under "/"
  // becomes "/etc" rather than "//etc".
  LookedUp Entry(const PathEntry&, const std::string& path, const std::string& name) override {
    return Find(path == "/" ? "/" + name : path + "/" + name);
  }

 private:
  LookedUp Find(const std::string& path) const {
    const auto found = entries_.find(path);
    // A path not in the map answers ENOENT, the same as a name that is not there. A listed errno
    // is returned as the lookup's failure.
    if (found == entries_.end()) return ENOENT;
    if (const int* error = std::get_if<int>(&found->second)) return *error;
    const auto& [status, target] = std::get<0>(found->second);
    return PathEntry{status, target, Descriptor()};
  }
  const std::map<std::string, MadeUpEntry>& entries_;
};

// Directories default to root ownership. Links are owned by user 1000, yet the case that links
// from root's /etc to root's /srv/brimo is still reached, so a link's own owner and mode decide
// nothing there.
MadeUpEntry Directory(mode_t mode, uid_t owner = 0, gid_t group = 0) {
  return std::pair(Status(S_IFDIR | mode, owner, group), std::string());
}
MadeUpEntry Link(std::string target) {
  return std::pair(Status(S_IFLNK | 0777, 1000, 1000), std::move(target));
}

// Flattens the walk's end into one string, so each case is checked with a single comparison.
// strerrorname_np gives the errno's symbolic name, such as EIO.
std::string Described(const WalkEnd& end) {
  if (const auto* reached = std::get_if<ReachedDirectory>(&end)) return "reached " + reached->path;
  if (const auto* absent = std::get_if<AbsentPath>(&end)) return "absent " + absent->path;
  if (const auto* unsafe = std::get_if<UnsafePath>(&end)) return "unsafe: " + unsafe->why;
  const auto& failed = std::get<FailedLookUp>(end);
  return "failed " + failed.path + ": " + strerrorname_np(failed.error);
}

// A relative target resolves from the link's directory: ../mnt/policy/brimo from /etc leads to
// /mnt/policy/brimo, whose first missing part, /mnt/policy, is reported absent. ENOTDIR on the way
// counts as absent, while EACCES, EIO and ENOMEM are failures.
TEST(PortPolicySafety, EveryDirectoryOnTheWayIsRootsAloneLinksIncluded) {
  const auto root = Directory(0755);
  struct Case {
    const char* what;
    std::map<std::string, MadeUpEntry> entries;
    std::string end;
  };
  const Case cases[] = {
      {"safe", {{"/", root}, {"/etc", root}, {"/etc/brimo", root}}, "reached /etc/brimo"},
      {"not there", {{"/", root}, {"/etc", root}}, "absent /etc/brimo"},
      {"a file on the way", {{"/", root}, {"/etc", root}, {"/etc/brimo", ENOTDIR}},
       "absent /etc/brimo"},
      {"group-writable", {{"/", root}, {"/etc", root}, {"/etc/brimo", Directory(0775, 0, 900)}},
       "unsafe: /etc/brimo is writable by group 900"},
      {"the root itself", {{"/", Directory(0777)}}, "unsafe: / is writable by everyone"},
      // Whoever may write /etc could point brimo anywhere, or remove it.
      {"a link in a directory everyone may write",
       {{"/", root}, {"/etc", Directory(01777)}, {"/etc/brimo", Link("/srv")}, {"/srv", root}},
       "unsafe: /etc is writable by everyone"},
      {"a link in root's directory, to root's directory",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("../srv/brimo")}, {"/srv", root},
        {"/srv/brimo", root}},
       "reached /srv/brimo"},
      // A file system that failed to mount: the policy is missing, not
      // every port allowed.
      {"a link to a missing directory",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("/mnt/policy")}, {"/mnt", root}},
       "absent /mnt/policy"},
      {"a relative link to a missing directory",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("../mnt/policy/brimo")},
        {"/mnt", root}},
       "absent /mnt/policy"},
      {"a link to a directory others may write",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("/tmp/x")}, {"/tmp", Directory(01777)},
        {"/tmp/x", root}},
       "unsafe: /tmp is writable by everyone"},
      {"a link on the way to the link",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("/opt/b")}, {"/opt", Link("/home/u")},
        {"/home", root}, {"/home/u", Directory(0755, 1000, 1000)}},
       "unsafe: /home/u is owned by user 1000, not by root"},
      {"a loop", {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("/etc/brimo")}},
       "unsafe: /etc/brimo is a symbolic link, not the file itself"},
      // Only a name that is not there is absent: what could not be looked
      // at may hold anything.
      {"a directory that may not be searched", {{"/", root}, {"/etc", EACCES}},
       "failed /etc: EACCES"},
      {"a failing disk", {{"/", root}, {"/etc", root}, {"/etc/brimo", EIO}},
       "failed /etc/brimo: EIO"},
      {"a link to a failing disk",
       {{"/", root}, {"/etc", root}, {"/etc/brimo", Link("/mnt/policy")}, {"/mnt", root},
        {"/mnt/policy", EIO}},
       "failed /mnt/policy: EIO"},
      {"no root", {{"/", ENOMEM}}, "failed /: ENOMEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built fresh from each case's own map, so no entries leak between cases.
    MadeUpTree tree(c.entries);
    EXPECT_EQ(Described(WalkToDirectory("/etc/brimo", tree)), c.end);
  }
}

// Files every Debian system has, whoever runs the test.
TEST(PortPolicySafety, AMissingOrUntrustedFileRefusesEveryAccess) {
  // Pieces shared by the expected reasons: the unsafe and missing verdicts each end with their own
  // advice. Only the unreachable case has no advice appended.
  const std::string unsafe = " is unsafe, so no port may be used: ";
  const std::string root_alone = "; an administrator makes the file and its directories root's "
                                 "alone";
  const std::string restore =
      ", so no port may be used: an administrator restores it with \"sudo dpkg -i "
      "--force-confmiss " BRIMO_PACKAGE_FILE "\" or \"sudo cmake --install build\"";
  // 300 characters exceeds the name limit of common file systems, so the lookup fails with
  // ENAMETOOLONG. The walk reports that as not reached rather than missing.
  const std::string long_name(300, 'x');
  using enum PolicyRefusal;
  const struct {
    std::string file;
    PolicyRefusal kind;
    std::string refusal;
  } cases[] = {
      // / and /proc are root's alone, and the file is not there.
      {"/proc/brimo/ports", kMissing,
       "the port policy /proc/brimo/ports is missing (/proc/brimo does not exist)" + restore},
      {"/proc/brimo", kMissing, "the port policy /proc/brimo is missing" + restore},
      // /tmp is writable by everyone, who could remove a policy file there.
      {"/tmp/brimo-nothing-here/ports", kUnsafe,
       "the port policy /tmp/brimo-nothing-here/ports" + unsafe + "/tmp is writable by everyone" +
           root_alone},
      {"/dev/null", kUnsafe, "the port policy /dev/null" + unsafe + "/dev/null is not a regular file" +
                        root_alone},
      // A link to /proc/self/fd/0 in root's /dev.
      {"/dev/stdin", kUnsafe, "the port policy /dev/stdin" + unsafe +
                         "/dev/stdin is a symbolic link, not the file itself" + root_alone},
      // A name longer than any file system takes.
      {"/" + long_name + "/ports", kNotReached,
       "the port policy /" + long_name + "/ports could not be reached, so no port may be used: "
       "looking up /" + long_name + " failed (File name too long)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Every case must come back refused, with the expected kind and reason. For a missing file,
    // the parenthesis names the first directory that does not exist.
    const PolicyVerdict verdict = LoadPortPolicy(c.file);
    const auto* refused = std::get_if<RefusedPolicy>(&verdict);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->kind, c.kind);
    EXPECT_EQ(refused->reason, c.refusal);
    // Judged turns a refused verdict into a policy that answers every access with the verdict's
    // reason and grants no ports to the kernel.
    const PortPolicy policy = PortPolicy::Judged(verdict);
    EXPECT_EQ(policy.Refusal(Read(1, 0x378)), c.refusal);
    EXPECT_EQ(policy.Refusal(Write(4, 0xFFFC)), c.refusal);
    EXPECT_TRUE(policy.UsablePorts().empty());
  }
}

}  // namespace
}  // namespace zkbrimo
