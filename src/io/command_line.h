// brimo-io's command line:
//   brimo-io [--format dec|hex|amp] [--json] [--log FILE] COMMAND [WORDS]
//   brimo-io sim reset
// Options may stand anywhere before "--"; a width option (-8, -16, -32)
// right after the command's name.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "io/steps.h"

namespace brimo::io {

// How values are printed: 90, 0x5A or &H5A.
enum class OutputFormat { kDec, kHex, kAmp };

struct Options {
  OutputFormat format = OutputFormat::kAmp;
  bool json = false;
  std::string log_file;  // empty: no log
};

struct Watch {
  port::TransferWidth width;
  std::uint16_t port;
  std::chrono::milliseconds every;
  bool changes;
  std::uint32_t count;  // reads; 0: until Ctrl+C
};

struct RunScript {
  std::string file;  // "-": standard input
};

struct CheckPolicy {
  std::optional<std::string> file;  // none: the installed policy file
};

// sim reset: the user's shared simulated I/O space started afresh.
struct ResetSimulatedSpace {};

struct ShowHelp {};
struct ShowVersion {};

using Command =
    std::variant<ShowHelp, ShowVersion, Step, Watch, RunScript, CheckPolicy, ResetSimulatedSpace>;

struct Invocation {
  Options options;
  Command command;
};

// The arguments after the program's name. Throws InputError, or UsageError
// for a command line of the wrong shape; nothing has been accessed then.
Invocation ParseCommandLine(std::span<const std::string> arguments);

}  // namespace brimo::io
