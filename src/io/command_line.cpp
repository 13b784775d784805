/*
 * Turns the program's arguments into an Invocation in three passes. TakeOptions pulls every option
 * before "--" into a map of given options and keeps the other words in order. ParseCommandLine
 * answers help or version first, then looks up the command by its first word and hands the words
 * to that command's parser. RequireOwnOptions runs last, after parsing, because whether a run
 * makes accesses depends on its parsed --check. The map and the words are views into the
 * arguments, so those must outlive the parse.
 */
#include "io/command_line.h"

#include <string_view>
#include <vector>

#include "io/arguments.h"
#include "io/io_text.h"

namespace brimo::io {
namespace {

// Only "-h" and "-v" count as short options; any other word with a single leading "-", such as
// "-16" or "-5", stays a word for the command's parser.
bool IsOption(std::string_view argument) {
  return argument.starts_with("--") || argument == "-h" || argument == "-v";
}

// Takes every option before "--" out of the arguments, and gives the
// words that remain, "--" among them: it also marks where a command's
// words are taken as they are.
std::vector<std::string_view> TakeOptions(std::span<const std::string> arguments,
                                          GivenOptions& given) {
  std::vector<std::string_view> words;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Once "--" is seen, every later argument is a word even if it starts with "--"; "--" itself
    // is kept so the command's parser can tell where the literal words begin.
    if (options_end || !IsOption(argument) || argument == "--") {
      options_end = options_end || argument == "--";
      words.push_back(argument);
      continue;
    }
    // "--log=out.txt" splits at the first '='; without one, equals is npos and substr(0, npos) is
    // the whole argument, so "--log" alone is looked up.
    const std::size_t equals = argument.find('=');
    // FindOption also matches short names, but the map is keyed by the long name, so "-h" followed
    // by "--help" is caught as the same option given twice.
    const OptionEntry* option = FindOption(argument.substr(0, equals));
    if (option == nullptr) throw UsageError(text::UnknownOption(argument.substr(0, equals)));
    const std::string_view name = option->name;
    if (given.contains(name)) throw UsageError(text::OptionGivenTwice(name));
    std::string_view value;
    if (option->value.empty()) {
      if (equals != std::string_view::npos) throw UsageError(text::OptionTakesNoValue(name));
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else {
      if (i + 1 >= arguments.size()) throw UsageError(text::OptionNeedsValue(name));
      // The next argument is taken whole even if it starts with "-" or is "--": "--log --json"
      // logs to a file named "--json".
      value = arguments[++i];
      // "--log read 0x300": the file's name was left out, most likely.
      if (FindCommand(value) != nullptr) {
        throw UsageError(text::OptionValueIsACommand(name, value));
      }
    }
    // An option without a value is stored with "", and "--log=" also stores "", which
    // CommonOptions refuses.
    given.emplace(name, value);
  }
  return words;
}

Options CommonOptions(const GivenOptions& given) {
  Options options;
  // Only options present in the map change the defaults of Options; an unknown --format word
  // throws from inside the conditional expression.
  if (const auto format = given.find(text::kFormatOption); format != given.end()) {
    const std::string_view value = format->second;
    options.format = value == "dec"   ? OutputFormat::kDec
                     : value == "hex" ? OutputFormat::kHex
                     : value == "amp" ? OutputFormat::kAmp
                                      : throw UsageError(text::NotAFormat(value));
  }
  options.json = given.contains(text::kJsonOption);
  if (const auto log = given.find(text::kLogOption); log != given.end()) {
    if (log->second.empty()) throw UsageError(text::EmptyLogName());
    options.log_file = log->second;
  }
  if (const auto driver = given.find(text::kDriverOption); driver != given.end()) {
    // Copied into a string, since the map holds only views into the arguments.
    options.driver = std::string(driver->second);
  }
  return options;
}

// Refuses options that the command does not take: another command's, and
// those about accesses where it makes none.
void RequireOwnOptions(const CommandEntry& command, const GivenOptions& given,
                       const Command& parsed) {
  const auto* run = std::get_if<RunScript>(&parsed);
  // A run with --check makes no accesses even though its table entry says run does.
  const bool makes_accesses = command.makes_accesses && !(run != nullptr && run->check_only);
  for (const auto& [name, value] : given) {
    // Every name in the map came from FindOption in TakeOptions, so this lookup always finds its
    // entry.
    const OptionEntry& option = *FindOption(name);
    // For example "read --every 10" is refused here, naming watch as the owner of --every.
    if (!option.command.empty() && option.command != command.name) {
      throw UsageError(text::OptionOfAnotherCommand(name, option.command));
    }
    // A script checked for a driver given in an alias or a habit: the
    // check is the same for every driver.
    const bool harmless = name == text::kDriverOption && run != nullptr;
    // --help and --version also have no owning command, but ParseCommandLine returns before this
    // check whenever either is given, so only the output options reach this refusal.
    if (option.command.empty() && !makes_accesses && !harmless) {
      // Names the form that takes no output options: "run --check" for a checked script, sim's
      // usage line for sim, otherwise the command's name.
      const std::string_view what = run != nullptr          ? "run --check"
                                    : command.name == "sim" ? text::kSimUsage
                                                            : command.name;
      throw UsageError(text::TakesNoOutputOptions(what));
    }
  }
}

}  // namespace

Invocation ParseCommandLine(std::span<const std::string> arguments) {
  GivenOptions given;
  const std::vector<std::string_view> words = TakeOptions(arguments, given);
  // Help is answered before version, and both before the command is looked up or a --format
  // checked, so "brimo-io --help nonsense" still shows the help.
  if (given.contains(text::kHelpOption)) return {{}, ShowHelp{}};
  if (given.contains(text::kVersionOption)) return {{}, ShowVersion{}};
  // A first word of "--" means no command word came before it.
  if (words.empty() || words.front() == "--") throw UsageError(text::NoCommand());
  const CommandEntry* command = FindCommand(words.front());
  if (command == nullptr) {
    // For example "brimo-io -16 read 0x378" gets a hint that the width goes after the command's
    // name.
    if (IsWidthWord(words.front())) throw UsageError(text::WidthBeforeCommand(words.front()));
    throw UsageError(text::UnknownCommand(words.front()));
  }
  // The common options are checked before the command's words, so a bad --format is reported ahead
  // of any error in the words.
  const Options options = CommonOptions(given);
  CommandWords command_words(words, command->usages);
  Command parsed = command->parse(command_words, given, 0);
  RequireOwnOptions(*command, given, parsed);
  return {options, std::move(parsed)};
}

}  // namespace brimo::io
