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

// Why the port helper would refuse every access under the installed policy
// file, in its own words; nothing when it uses the file. The helper's verdict
// is LoadPortPolicy's: the policy it gives refuses an access for the same
// reason as the ranges read here from the file only when it trusts the file.
std::optional<std::string> HelperRefusal(const std::string& installed) {
  const zkbrimo::PortRequest probe{zkbrimo::Direction::kRead, 1, 0, 0};
  const std::optional<std::string> helper = zkbrimo::LoadPortPolicy(installed).Refusal(probe);
  const PolicyText policy = ReadPolicy(installed);
  if (policy.found && policy.text.size() <= zkbrimo::kLongestPolicyFile) {
    auto parsed = zkbrimo::ParsePortPolicy(policy.text);
    if (auto* ranges = std::get_if<std::vector<zkbrimo::PortRange>>(&parsed)) {
      if (zkbrimo::PortPolicy::Ranges(installed, *ranges).Refusal(probe) == helper) {
        return std::nullopt;
      }
    }
  }
  return helper;
}

// What the file allows, or each line the helper would refuse.
ExitStatus ShowWhatItAllows(const std::string& file, const PolicyText& policy, std::FILE* out,
                            std::FILE* messages) {
  if (!policy.found) {
    std::fprintf(messages, "brimo-io: %s\n",
                 text::PolicyUnreadable(file, std::strerror(policy.error)).c_str());
    return kInputError;
  }
  if (policy.text.size() > zkbrimo::kLongestPolicyFile) {
    std::fprintf(messages, "brimo-io: %s\n",
                 zkbrimo::messages::PolicyTooLong(file, zkbrimo::kLongestPolicyFile).c_str());
    return kAccessFailed;
  }
  std::vector<zkbrimo::PortRange> ranges;
  const auto bad = BadLines(policy.text, ranges);
  for (std::size_t i = 0; i < bad.size() && i < kMostBadLines; ++i) {
    std::fprintf(messages, "brimo-io: %s%s\n", text::Location(file, bad[i].line).c_str(),
                 bad[i].why.c_str());
  }
  if (!bad.empty()) {
    std::fprintf(messages, "brimo-io: %s\n",
                 text::PolicyRefused(file, kMostBadLines, bad.size() > kMostBadLines).c_str());
    return kAccessFailed;
  }
  std::fprintf(out, "%s\n", text::PolicyAllows(file, BRIMO_PORT_GROUP, ranges.empty()).c_str());
  for (const zkbrimo::PortRange& range : ranges) {
    const std::string allowed =
        zkbrimo::messages::PolicyRange(range.first, range.last, range.writable);
    std::fprintf(out, "%s\n", text::PolicyRangeLine(allowed, range.line).c_str());
  }
  return kDone;
}

}  // namespace

std::string InstalledPolicyFile() { return BRIMO_PORT_POLICY; }

ExitStatus CheckPolicyFile(const std::optional<std::string>& given, std::FILE* out,
                           std::FILE* messages) {
  const std::string installed = InstalledPolicyFile();
  const std::string file = given.value_or(installed);
  const PolicyText policy = ReadPolicy(file);
  // A missing installed file is the helper's to judge, below.
  const bool installed_missing = !given && !policy.found && policy.error == ENOENT;
  const ExitStatus status =
      installed_missing ? kDone : ShowWhatItAllows(file, policy, out, messages);
  if (status == kInputError) return status;
  if (const auto refusal = HelperRefusal(installed)) {
    std::fprintf(messages, "brimo-io: %s\n", refusal->c_str());
    return kAccessFailed;
  }
  std::fprintf(out, "%s\n", text::PolicyUsed(installed).c_str());
  return status;
}

}  // namespace brimo::io
