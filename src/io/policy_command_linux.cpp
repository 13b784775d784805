#include <cerrno>
#include <cstring>
#include <variant>
#include <vector>

#include "io/io_text.h"
#include "io/policy_command.h"
#include "policy_messages.h"
#include "port_policy_file.h"

namespace brimo::io {
namespace {

// The most bad lines shown; a file can hold thousands.
constexpr std::size_t kMostBadLines = 20;

struct PolicyText {
  bool found = false;
  std::string text;
  int error = 0;  // errno when it could not be read
};

// The file as its reader sees it: a draft need not be root's to be checked.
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
  const zkbrimo::ParsedPolicy parsed = zkbrimo::ParsePortPolicy(policy.text);
  const std::vector<zkbrimo::BadPolicyLine>& bad = parsed.bad_lines;
  for (std::size_t i = 0; i < bad.size() && i < kMostBadLines; ++i) {
    std::fprintf(messages, "brimo-io: %s%s\n", text::Location(file, bad[i].line).c_str(),
                 bad[i].why.c_str());
  }
  if (!bad.empty()) {
    std::fprintf(messages, "brimo-io: %s\n",
                 text::PolicyRefused(file, kMostBadLines, bad.size() > kMostBadLines).c_str());
    return kAccessFailed;
  }
  std::fprintf(out, "%s\n",
               text::PolicyAllows(file, BRIMO_PORT_GROUP, parsed.ranges.empty()).c_str());
  for (const zkbrimo::PortRange& range : parsed.ranges) {
    const std::string allowed =
        zkbrimo::messages::PolicyRange(range.first, range.last, range.writable);
    std::fprintf(out, "%s\n", text::PolicyRangeLine(allowed, range.line).c_str());
  }
  return kDone;
}

}  // namespace

std::string InstalledPolicyFile() { return BRIMO_PORT_POLICY; }

ExitStatus CheckPolicyFile(const std::optional<std::string>& given, const std::string& installed,
                           std::FILE* out, std::FILE* messages) {
  const std::string file = given.value_or(installed);
  const PolicyText policy = ReadPolicy(file);
  // A missing installed file is the helper's to judge, below.
  const bool installed_missing = !given && !policy.found && policy.error == ENOENT;
  const ExitStatus status =
      installed_missing ? kDone : ShowWhatItAllows(file, policy, out, messages);
  if (status == kInputError) return status;
  // The installed file's state, as the helper judges it, on a line of its
  // own; it decides the status only when it is the file asked about.
  const zkbrimo::PolicyVerdict verdict = zkbrimo::LoadPortPolicy(installed);
  if (const auto* refused = std::get_if<zkbrimo::RefusedPolicy>(&verdict)) {
    std::fprintf(messages, "brimo-io: %s\n", refused->reason.c_str());
    return given ? status : kAccessFailed;
  }
  std::fprintf(out, "%s\n", text::PolicyUsed(installed).c_str());
  return status;
}

}  // namespace brimo::io
