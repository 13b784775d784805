// brimo-io's commands and options, each once: its name, its usage, its
// line of help and the parser of its words. --help, the bash completion,
// the command line and scripts all come from these tables.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "io/steps.h"

namespace brimo::io {

struct Watch {
  port::TransferWidth width;
  std::uint16_t port;
  std::chrono::milliseconds every;
  bool changes;
  std::uint32_t count;  // reads; 0: until stopped
};

struct RunScript {
  std::string file;     // "-": standard input
  bool check_only;      // --check: checked whole, no access made
  bool verify;          // --verify: a logged read must give its value again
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

// The options given to the command, by their long names, with their values
// ("" for an option without one).
using GivenOptions = std::map<std::string_view, std::string_view>;

struct CommandEntry {
  std::string_view name;
  std::span<const std::string_view> usages;  // one line each, the name first
  std::string_view help;
  bool in_scripts;       // a script line may hold it
  bool makes_accesses;   // it takes --format, --json, --log and --driver
  // The words, the name first; the options that belong to it; the script
  // line, or 0.
  Command (*parse)(CommandWords& words, const GivenOptions& options, int line);
};

struct OptionEntry {
  std::string_view name;        // "--every"
  std::string_view short_name;  // "-h", or empty
  std::string_view value;       // "MS", or empty for an option without a value
  std::string_view help;
  std::string_view command;     // the command it belongs to; empty: any
};

std::span<const CommandEntry> Commands();
std::span<const OptionEntry> OptionEntries();
const CommandEntry* FindCommand(std::string_view name);
// By its long or short name.
const OptionEntry* FindOption(std::string_view name);

// --help. policy_file: the installed port policy file, or empty where
// there is none (then the policy command is not shown).
std::string HelpText(std::string_view policy_file);

// The bash completion script for brimo-io.
std::string BashCompletion(bool with_policy);

}  // namespace brimo::io
