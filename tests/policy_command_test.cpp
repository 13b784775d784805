// brimo-io policy: a file's verdict decides the status whatever the state of
// the installed policy, which has a line of its own; without a file named,
// the installed one's verdict decides. Installed policies that every Debian
// system has: one missing, one unsafe (the trusted one is shown in the QEMU
// guest, where the test can make a file root's alone).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "io/policy_command.h"

namespace brimo::io {
namespace {

struct Printed {
  ExitStatus status;
  std::string out;
  std::string messages;
};

std::string Captured(std::FILE* stream, char*& buffer) {
  std::fclose(stream);
  std::string text(buffer);
  std::free(buffer);
  return text;
}

Printed Check(const std::optional<std::string>& file, const std::string& installed) {
  char* out_buffer = nullptr;
  char* messages_buffer = nullptr;
  std::size_t out_size = 0;
  std::size_t messages_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* messages = open_memstream(&messages_buffer, &messages_size);
  const ExitStatus status = CheckPolicyFile(file, installed, out, messages);
  return {status, Captured(out, out_buffer), Captured(messages, messages_buffer)};
}

std::string Written(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(PolicyCommand, AFilesVerdictIsItsStatusWhateverTheInstalledPolicysState) {
  const std::string good = Written("good-policy", "378-37A rw\n0x3F8 - 0x3FF r\n");
  const std::string bad = Written("bad-policy", "378-37A rw\nzz rw\n379 r\nE9 rx\n");
  const std::string allows = good + " allows the members of the group " BRIMO_PORT_GROUP ":\n"
                             "  &H378 to &H37A (read and write), line 1\n"
                             "  &H3F8 to &H3FF (read only), line 2\n";
  const std::string bad_lines =
      "brimo-io: " + bad + ":2: \"zz\" is not a port (hex from 0 to FFFF: 3F8, &H3F8 or 0x3F8)\n"
      "brimo-io: " + bad + ":3: port &H379 is already listed on line 1\n"
      "brimo-io: " + bad + ":4: \"rx\" is not an access: write r (read only) or rw (read and "
      "write)\n"
      "brimo-io: The port helper would refuse " + bad +
      " whole, and no port could be used: correct the lines above.\n";
  const std::string missing = "brimo-io: the port policy /proc/brimo/ports is missing";
  const std::string unsafe = "brimo-io: the port policy /dev/null is unsafe";
  const struct {
    std::optional<std::string> file;
    std::string installed;
    ExitStatus status;
    std::string out;
    std::string messages;  // the first lines
    std::string installed_line;  // the beginning of the last line of the messages
  } cases[] = {
      {good, "/proc/brimo/ports", kDone, allows, "", missing},
      {good, "/dev/null", kDone, allows, "", unsafe},
      {bad, "/proc/brimo/ports", kAccessFailed, "", bad_lines, missing},
      {bad, "/dev/null", kAccessFailed, "", bad_lines, unsafe},
      // Without a file: the installed one, missing or unsafe.
      {std::nullopt, "/proc/brimo/ports", kAccessFailed, "", "", missing},
      {std::nullopt, "/dev/null", kAccessFailed,
       "/dev/null allows the members of the group " BRIMO_PORT_GROUP " no port.\n", "", unsafe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("no file") + " with " + c.installed + " installed");
    const Printed printed = Check(c.file, c.installed);
    EXPECT_EQ(printed.status, c.status);
    EXPECT_EQ(printed.out, c.out);
    EXPECT_EQ(printed.messages.substr(0, c.messages.size()), c.messages);
    const std::string last = printed.messages.substr(c.messages.size());
    EXPECT_EQ(last.substr(0, c.installed_line.size()), c.installed_line);
    EXPECT_EQ(last.find('\n'), last.size() - 1) << "not one line: " << last;
  }
}

}  // namespace
}  // namespace brimo::io
