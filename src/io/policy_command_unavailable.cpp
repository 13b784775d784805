/*
 * Without a port helper there is no installed policy file, and a policy check only says so and
 * ends as an input error.
 */
#include "io/io_text.h"
#include "io/policy_command.h"

namespace brimo::io {

std::string InstalledPolicyFile() { return ""; }

ExitStatus CheckPolicyFile(const std::optional<std::string>&, const std::string&, std::FILE*,
                           std::FILE* messages) {
  std::fprintf(messages, "brimo-io: %s\n", text::PolicyUnavailable().c_str());
  return kInputError;
}

}  // namespace brimo::io
