#include "io/command_line.h"

#include <string_view>
#include <vector>

#include "io/arguments.h"
#include "io/io_text.h"

namespace brimo::io {
namespace {

// The options as given, before the command says which it takes.
struct GivenOptions {
  Options common;
  bool help = false;
  bool version = false;
  bool any_common = false;
  std::optional<std::string_view> every;
  bool changes = false;
  std::optional<std::string_view> count;
  std::string_view first_watch_option;
};

// "--name VALUE" or "--name=VALUE"; i is at the option, and moves past its
// value.
std::string_view OptionValue(std::span<const std::string> arguments, std::size_t& i,
                             std::string_view name, std::string_view inline_value,
                             bool has_inline_value) {
  if (has_inline_value) return inline_value;
  if (i + 1 >= arguments.size()) throw UsageError(text::OptionNeedsValue(name));
  return arguments[++i];
}

OutputFormat FormatOption(std::string_view value) {
  if (value == "dec") return OutputFormat::kDec;
  if (value == "hex") return OutputFormat::kHex;
  if (value == "amp") return OutputFormat::kAmp;
  throw UsageError(text::NotAFormat(value));
}

// Takes every option out of the arguments and gives the words that remain.
std::vector<std::string_view> TakeOptions(std::span<const std::string> arguments,
                                          GivenOptions& given) {
  std::vector<std::string_view> words;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_end || argument.size() < 2 || argument[0] != '-' ||
        (argument[1] != '-' && argument != "-h" && argument != "-v")) {
      words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool has_inline = equals != std::string_view::npos;
    const std::string_view inline_value = has_inline ? argument.substr(equals + 1) : "";
    const auto value = [&] { return OptionValue(arguments, i, name, inline_value, has_inline); };
    const bool takes_no_value = name == "-h" || name == "--help" || name == "-v" ||
                                name == "--version" || name == "--json" || name == "--changes";
    if (takes_no_value && has_inline) throw UsageError(text::OptionTakesNoValue(name));
    if (name == "-h" || name == "--help") {
      given.help = true;
    } else if (name == "-v" || name == "--version") {
      given.version = true;
    } else if (name == "--json") {
      given.common.json = true;
      given.any_common = true;
    } else if (name == "--format") {
      given.common.format = FormatOption(value());
      given.any_common = true;
    } else if (name == "--log") {
      given.common.log_file = value();
      if (given.common.log_file.empty()) throw UsageError(text::EmptyLogName());
      given.any_common = true;
    } else if (name == "--every" || name == "--changes" || name == "--count") {
      if (given.first_watch_option.empty()) given.first_watch_option = name;
      if (name == "--every") given.every = value();
      if (name == "--changes") given.changes = true;
      if (name == "--count") given.count = value();
    } else {
      throw UsageError(text::UnknownOption(name));
    }
  }
  return words;
}

Watch ParseWatch(std::span<const std::string_view> words, const GivenOptions& given) {
  Watch watch{TransferWidth::kByte, 0, std::chrono::milliseconds(100), given.changes, 0};
  watch.width = TakeWidthOption(words);
  if (words.empty()) throw UsageError(text::MissingWords(text::kWatchUsage));
  watch.port = PortArgument(words[0]);
  if (words.size() > 1) throw UsageError(text::ExtraWord(words[1], text::kWatchUsage));
  if (std::uint32_t{watch.port} + static_cast<std::uint32_t>(Bytes(watch.width)) - 1 > 0xFFFF) {
    throw InputError(text::PastTheIoSpace({watch.width, false}, watch.port, 1));
  }
  if (given.every) {
    watch.every = std::chrono::milliseconds(
        WholeNumberArgument(*given.every, text::kTimeBetweenReads, 0, 24 * 3600 * 1000));
  }
  if (given.count) {
    watch.count = WholeNumberArgument(*given.count, text::kNumberOfReads, 1, 0x7FFFFFFF);
  }
  return watch;
}

Command ParseCommand(std::span<const std::string_view> words, const GivenOptions& given) {
  if (words.empty()) throw UsageError(text::NoCommand());
  const std::string_view command = words.front();
  if (command == "watch") return ParseWatch(words.subspan(1), given);
  if (!given.first_watch_option.empty()) {
    throw UsageError(text::WatchOptionElsewhere(given.first_watch_option));
  }
  if (IsStepCommand(command)) return ParseStep(words, 0);
  if (command == "run") {
    if (words.size() < 2) throw UsageError(text::MissingWords(text::kRunUsage));
    if (words.size() > 2) throw UsageError(text::ExtraWord(words[2], text::kRunUsage));
    return RunScript{std::string(words[1])};
  }
  if (command == "policy") {
    if (given.any_common) throw UsageError(text::TakesNoOutputOptions(command));
    if (words.size() > 2) throw UsageError(text::ExtraWord(words[2], text::kPolicyUsage));
    if (words.size() == 2) return CheckPolicy{std::string(words[1])};
    return CheckPolicy{};
  }
  if (command == "sim") {
    if (words.size() < 2) throw UsageError(text::MissingWords(text::kSimUsage));
    if (words[1] != "reset") throw UsageError(text::NotASimCommand(words[1]));
    if (words.size() > 2) throw UsageError(text::ExtraWord(words[2], text::kSimUsage));
    if (given.any_common) throw UsageError(text::TakesNoOutputOptions(text::kSimUsage));
    return ResetSimulatedSpace{};
  }
  throw UsageError(text::UnknownCommand(command));
}

}  // namespace

Invocation ParseCommandLine(std::span<const std::string> arguments) {
  GivenOptions given;
  const std::vector<std::string_view> words = TakeOptions(arguments, given);
  if (given.help) return {given.common, ShowHelp{}};
  if (given.version) return {given.common, ShowVersion{}};
  return {given.common, ParseCommand(words, given)};
}

}  // namespace brimo::io
