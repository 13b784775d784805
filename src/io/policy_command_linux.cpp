#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <variant>
#include <vector>

#include "io/io_text.h"
#include "io/policy_command.h"
#include "port_messages.h"
#include "port_policy.h"

namespace brimo::io {
namespace {

// The most bad lines shown; a file can hold thousands.
constexpr std::size_t kMostBadLines = 20;

struct PolicyText {
  bool found = false;
  std::string text;
  int error = 0;  // errno when it could not be read
};

PolicyText ReadPolicy(const std::string& file) {
  PolicyText policy;
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    policy.error = errno;
    return policy;
  }
  char buffer[4096];
  std::size_t got = 0;
  while (policy.text.size() <= zkbrimo::kLongestPolicyFile &&
         (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    policy.text.append(buffer, got);
  }
  policy.error = std::ferror(stream) != 0 ? errno : 0;
  std::fclose(stream);
  policy.found = policy.error == 0;
  return policy;
}

// Every line the helper's parser refuses, in order: each refused line is
// blanked in turn and the rest read again, so that a range is still checked
// against the good lines before it.
std::vector<zkbrimo::PolicyLineError> BadLines(std::string text,
                                               std::vector<zkbrimo::PortRange>& ranges) {
  std::vector<zkbrimo::PolicyLineError> bad;
  while (bad.size() <= kMostBadLines) {
    auto parsed = zkbrimo::ParsePortPolicy(text);
    if (auto* good = std::get_if<std::vector<zkbrimo::PortRange>>(&parsed)) {
      ranges = std::move(*good);
      break;
    }
    const auto& error = std::get<zkbrimo::PolicyLineError>(parsed);
    bad.push_back(error);
    std::size_t start = 0;
    for (int line = 1; line < error.line; ++line) start = text.find('\n', start) + 1;
    for (std::size_t i = start; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
  }
  return bad;
}

std::string Directory(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Why the port helper would not trust the installed file, in its words.
std::optional<std::string> UnsafeInstalledPolicy(const std::string& file, bool& exists) {
  exists = false;
  if (auto why = zkbrimo::UnsafeDirectories(Directory(file), zkbrimo::LookUpPath)) return why;
  struct stat status {};
  if (lstat(file.c_str(), &status) != 0) return std::nullopt;
  exists = true;
  return zkbrimo::UnsafeBecause(status, file, false);
}

}  // namespace

std::string InstalledPolicyFile() { return BRIMO_PORT_POLICY; }

ExitStatus CheckPolicyFile(const std::optional<std::string>& given, std::FILE* out,
                           std::FILE* messages) {
  const std::string installed = InstalledPolicyFile();
  const std::string file = given.value_or(installed);
  ExitStatus status = kDone;
  const PolicyText policy = ReadPolicy(file);
  if (!policy.found && policy.error == ENOENT && !given) {
    std::fprintf(out, "%s\n", text::NoPolicyFile(file, BRIMO_PORT_GROUP).c_str());
  } else if (!policy.found) {
    std::fprintf(messages, "brimo-io: %s\n",
                 text::PolicyUnreadable(file, std::strerror(policy.error)).c_str());
    return kInputError;
  } else if (policy.text.size() > zkbrimo::kLongestPolicyFile) {
    std::fprintf(messages, "brimo-io: %s\n",
                 zkbrimo::messages::PolicyTooLong(file, zkbrimo::kLongestPolicyFile).c_str());
    status = kAccessFailed;
  } else {
    std::vector<zkbrimo::PortRange> ranges;
    const auto bad = BadLines(policy.text, ranges);
    for (std::size_t i = 0; i < bad.size() && i < kMostBadLines; ++i) {
      std::fprintf(messages, "brimo-io: %s%s\n", text::Location(file, bad[i].line).c_str(),
                   bad[i].why.c_str());
    }
    if (!bad.empty()) {
      std::fprintf(messages, "brimo-io: %s\n",
                   text::PolicyRefused(file, kMostBadLines, bad.size() > kMostBadLines).c_str());
      status = kAccessFailed;
    } else {
      std::fprintf(out, "%s\n", text::PolicyAllows(file, BRIMO_PORT_GROUP, ranges.empty()).c_str());
      for (const zkbrimo::PortRange& range : ranges) {
        std::fprintf(out, "%s\n",
                     text::PolicyRangeLine(zkbrimo::messages::PolicyRange(range.first, range.last,
                                                                          range.writable),
                                           range.line)
                         .c_str());
      }
    }
  }
  bool exists = false;
  if (const auto why = UnsafeInstalledPolicy(installed, exists)) {
    std::fprintf(messages, "brimo-io: %s\n",
                 zkbrimo::messages::PolicyUnsafe(installed, *why).c_str());
    return kAccessFailed;
  }
  if (exists) {
    std::fprintf(out, "%s\n", text::PolicySafe(installed).c_str());
  } else if (given) {
    std::fprintf(out, "%s\n", text::NoPolicyFile(installed, BRIMO_PORT_GROUP).c_str());
  }
  return status;
}

}  // namespace brimo::io
