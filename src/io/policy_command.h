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

// Prints what the file allows, or each bad line with its number; then, on a
// line of its own, whether the port helper uses the installed policy file:
// it must be valid, owned by root and writable by root alone, in
// directories that are root's alone. file: none for the installed one.
// kDone for a good file, kAccessFailed for a bad one, kInputError when the
// file named cannot be read; without a file named, kAccessFailed also when
// the helper would refuse the installed one. Where there is no port helper,
// says so.
ExitStatus CheckPolicyFile(const std::optional<std::string>& file, const std::string& installed,
                           std::FILE* out, std::FILE* messages);

}  // namespace brimo::io
