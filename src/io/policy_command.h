// brimo-io policy [FILE]: a port policy file checked by the port helper's
// own parser and safety checks, before an administrator deploys it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "io/exit_status.h"

namespace brimo::io {

// The file the port helper reads its policy from; empty where there is no
// port helper.
std::string InstalledPolicyFile();

// Prints what the file allows, or each bad line with its number; then
// whether the installed policy file (the one the port helper reads) is safe:
// owned by root and writable by root alone, in directories that are root's
// alone. file: none for the installed one. kDone when both are fine,
// kAccessFailed when the helper would refuse either, kInputError when the
// file named cannot be read. Where there is no port helper, says so.
ExitStatus CheckPolicyFile(const std::optional<std::string>& file, std::FILE* out,
                           std::FILE* messages);

}  // namespace brimo::io
