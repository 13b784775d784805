// brimo-io's command line:
//   brimo-io [OPTIONS] COMMAND [-8|-16|-32] [WORDS]
// Options may stand anywhere before "--"; each at most once.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "io/commands.h"

namespace brimo::io {

// How values are printed: 90, 0x5A or &H5A.
enum class OutputFormat { kDec, kHex, kAmp };

struct Options {
  OutputFormat format = OutputFormat::kAmp;
  bool json = false;
  std::string log_file;  // empty: no log
  // --driver: "simulated", "hardware" or a library file; none: the
  // environment's choice or the library search.
  std::optional<std::string> driver;
};

struct Invocation {
  Options options;
  Command command;
};

// The arguments after the program's name. Throws InputError, or UsageError
// for a command line of the wrong shape; nothing has been accessed then.
Invocation ParseCommandLine(std::span<const std::string> arguments);

}  // namespace brimo::io
