// brimo-io as a whole: the command line read and checked, the script read
// and checked, then the accesses through the port driver library, bound as
// the window binds it.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "io/exit_status.h"

namespace brimo::io {

// The arguments after the program's name. Ends the process as interrupted
// when Ctrl+C stopped a run of accesses (a watch ends as done).
ExitStatus RunProgram(std::span<const std::string> arguments, std::FILE* in, std::FILE* out,
                      std::FILE* messages);

}  // namespace brimo::io
