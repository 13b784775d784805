/*
 * Holds the tables of commands and options and builds everything else from them: lookups by name,
 * the --help text and a bash completion script. Each command entry pairs its usage lines with a
 * parser; the five commands a script may hold share a Step parser wrapped by StepCommand, while
 * watch, run, policy and sim read their own options from the given map. HelpText and
 * BashCompletion walk both tables in their order, so a new entry in kCommands or kOptions shows up
 * in both without further change.
 */
#include "io/commands.h"

#include <algorithm>

#include "io/io_text.h"

namespace brimo::io {
namespace {

// Adapts a Step parser, which needs only the words and the line, to the CommandEntry parse
// signature; the given options are ignored and the Step converts into the Command variant.
template <Step (*parse)(CommandWords&, int)>
Command StepCommand(CommandWords& words, const GivenOptions&, int line) {
  return parse(words, line);
}

// A view of the option's value, or nullopt when it is absent; an option given with an empty value
// still counts as given.
std::optional<std::string_view> Given(const GivenOptions& options, std::string_view name) {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

Command ParseWatch(CommandWords& words, const GivenOptions& options, int) {
  // Defaults: byte width, a read every 100 ms, count 0 for reading until stopped; changes depends
  // only on whether the flag was given.
  Watch watch{TransferWidth::kByte, 0, std::chrono::milliseconds(100),
              options.contains(text::kChangesOption), 0};
  watch.width = words.TakeWidth();
  const std::string_view port = words.Take(text::kPortWord);
  watch.port = PortArgument(port, words.TakenLiterally());
  words.RequireEnd();
  // The port is checked for one transfer before any option is read, so a port past the I/O space
  // is reported ahead of a bad --every or --count.
  if (!port::FitsInIoSpace(watch.port, port::Bytes(watch.width), 1)) {
    throw InputError(text::PastTheIoSpace({watch.width, false}, watch.port, 1));
  }
  if (const auto every = Given(options, text::kEveryOption)) {
    // From 0 up to 86,400,000 ms, one day; 0 is allowed and means reads back to back.
    watch.every = std::chrono::milliseconds(
        WholeNumberArgument(*every, text::kTimeBetweenReads, 0, 24 * 3600 * 1000));
  }
  if (const auto count = Given(options, text::kCountOption)) {
    // At least 1, so an explicit 0 is refused; the count of 0 only arises as the default.
    watch.count = WholeNumberArgument(*count, text::kNumberOfReads, 1, 0x7FFFFFFF);
  }
  return watch;
}

Command ParseRun(CommandWords& words, const GivenOptions& options, int) {
  const RunScript run{std::string(words.Take(text::kFileWord)),
                      options.contains(text::kCheckOption), options.contains(text::kVerifyOption)};
  words.RequireEnd();
  // Checked after RequireEnd, so an extra word is reported before the clash of the two options.
  if (run.check_only && run.verify) throw UsageError(text::CheckOrVerify());
  return run;
}

Command ParsePolicy(CommandWords& words, const GivenOptions&, int) {
  CheckPolicy policy;
  // The file word is optional; without it the file stays empty and the installed policy file is
  // meant.
  if (!words.AtEnd()) policy.file = std::string(words.Take(text::kFileWord));
  words.RequireEnd();
  return policy;
}

Command ParseSim(CommandWords& words, const GivenOptions&, int) {
  const std::string_view what = words.Take(text::kResetWord);
  // Take is given the reset word for its message when nothing follows; any other word is refused
  // here.
  if (what != text::kResetWord) throw UsageError(text::NotASimCommand(what));
  words.RequireEnd();
  return ResetSimulatedSpace{};
}

// Each usage list is a static array, so the span stored in CommandEntry refers to storage that
// lasts for the whole program.
constexpr std::string_view kReadUsages[] = {text::kReadUsage};
// write has two usages, the plain and the masked form, and --help prints both lines.
constexpr std::string_view kWriteUsages[] = {text::kWriteUsage, text::kMaskedWriteUsage};
constexpr std::string_view kExpectUsages[] = {text::kExpectUsage};
constexpr std::string_view kWaitUsages[] = {text::kWaitUsage};
constexpr std::string_view kSleepUsages[] = {text::kSleepUsage};
constexpr std::string_view kWatchUsages[] = {text::kWatchUsage};
constexpr std::string_view kRunUsages[] = {text::kRunUsage};
constexpr std::string_view kPolicyUsages[] = {text::kPolicyUsage};
constexpr std::string_view kSimUsages[] = {text::kSimUsage};

// Columns: name, usages, help, allowed in a script, makes accesses, parser. This order is the
// order of --help and of the completion's case arms.
constexpr CommandEntry kCommands[] = {
    {"read", kReadUsages, text::kReadHelp, true, true, StepCommand<ParseRead>},
    {"write", kWriteUsages, text::kWriteHelp, true, true, StepCommand<ParseWrite>},
    {"expect", kExpectUsages, text::kExpectHelp, true, true, StepCommand<ParseExpect>},
    {"wait", kWaitUsages, text::kWaitHelp, true, true, StepCommand<ParseWait>},
    {"sleep", kSleepUsages, text::kSleepHelp, true, true, StepCommand<ParseSleep>},
    {"watch", kWatchUsages, text::kWatchHelp, false, true, ParseWatch},
    {"run", kRunUsages, text::kRunHelp, false, true, ParseRun},
    {"policy", kPolicyUsages, text::kPolicyHelp, false, false, ParsePolicy},
    {"sim", kSimUsages, text::kSimHelp, false, false, ParseSim},
};

// Columns: long name, short name, value placeholder, help, owning command (empty for a common
// option). Only --help and --version have short names, which BashCompletion uses to tell them
// apart from the common output options.
constexpr OptionEntry kOptions[] = {
    {text::kFormatOption, "", "dec|hex|amp", text::kFormatHelp, ""},
    {text::kJsonOption, "", "", text::kJsonHelp, ""},
    {text::kLogOption, "", "FILE", text::kLogHelp, ""},
    {text::kDriverOption, "", "simulated|hardware|FILE", text::kDriverHelp, ""},
    {text::kEveryOption, "", "MS", text::kEveryHelp, "watch"},
    {text::kChangesOption, "", "", text::kChangesHelp, "watch"},
    {text::kCountOption, "", "N", text::kCountHelp, "watch"},
    {text::kCheckOption, "", "", text::kCheckHelp, "run"},
    {text::kVerifyOption, "", "", text::kVerifyHelp, "run"},
    {text::kHelpOption, "-h", "", text::kHelpHelp, ""},
    {text::kVersionOption, "-v", "", text::kVersionHelp, ""},
};

bool IsPolicy(const CommandEntry& command) { return command.name == "policy"; }

// "  --every MS" padded to the column where help begins, or on a line of
// its own when longer; the help's further lines indented to that column.
constexpr std::size_t kHelpColumn = 27;

// The first line is left unindented for the caller to place; each later line gets column spaces.
std::string Indented(std::string_view help, std::size_t column) {
  std::string lines;
  std::size_t start = 0;
  // Looping while start <= size means a trailing "\n" yields a last, indented empty line, and an
  // empty help still yields a single "\n".
  while (start <= help.size()) {
    const std::size_t end = std::min(help.find('\n', start), help.size());
    if (start != 0) lines += std::string(column, ' ');
    lines.append(help.substr(start, end - start)) += '\n';
    start = end + 1;
  }
  return lines;
}

std::string OptionHelp(std::string_view names, std::string_view help) {
  std::string line = "  " + std::string(names);
  // Short names are padded to the column; longer ones put the help on the next line at that
  // column, e.g. "  --driver simulated|hardware|FILE" is 34 characters.
  line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                    : "\n" + std::string(kHelpColumn, ' ');
  return line + Indented(help, kHelpColumn);
}

}  // namespace

std::span<const CommandEntry> Commands() { return kCommands; }

std::span<const OptionEntry> OptionEntries() { return kOptions; }

// A linear, exact, case-sensitive match; nullptr when no command has the name.
const CommandEntry* FindCommand(std::string_view name) {
  for (const CommandEntry& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : kOptions) {
    // The emptiness test keeps an empty lookup from matching the first option that has no short
    // name.
    if (option.name == name || (!option.short_name.empty() && option.short_name == name)) {
      return &option;
    }
  }
  return nullptr;
}

std::string HelpText(std::string_view policy_file) {
  std::string help(text::kHelpIntroduction);
  help += text::kHelpCommandsHeading;
  for (const CommandEntry& command : kCommands) {
    // The policy command is left out of the help when there is no installed policy file.
    if (IsPolicy(command) && policy_file.empty()) continue;
    for (const std::string_view usage : command.usages) help += "  " + std::string(usage) + "\n";
    const std::string line =
        IsPolicy(command) ? text::PolicyHelp(policy_file) : std::string(command.help);
    help += std::string(text::kHelpIndent) + Indented(line, text::kHelpIndent.size());
  }
  help += text::kHelpOptionsHeading;
  // The width words come first, laid out like an option although no OptionEntry holds them.
  help += OptionHelp(text::kWidthWords, text::kWidthHelp);
  for (const OptionEntry& option : kOptions) {
    // For example "-h, --help", or "--every MS" for an option with a value.
    std::string names = option.short_name.empty() ? "" : std::string(option.short_name) + ", ";
    names += std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    // An option owned by a command has its help prefixed with that command, e.g. "watch: ".
    const std::string belongs =
        option.command.empty() ? "" : std::string(option.command) + ": ";
    help += OptionHelp(names, belongs + std::string(option.help));
  }
  return help + std::string(text::kHelpClosing);
}

std::string BashCompletion(bool with_policy) {
  // Each command's arm offers the options it takes, and its width words
  // right after its name; sim offers its one word.
  std::string names;
  std::string arms;
  for (const CommandEntry& command : kCommands) {
    if (IsPolicy(command) && !with_policy) continue;
    names += (names.empty() ? "" : " ") + std::string(command.name);
    std::string options;
    for (const OptionEntry& option : kOptions) {
      // "Common" leaves out --help and --version, which are offered to every command by the
      // short-name test below.
      const bool common = option.command.empty() && option.short_name.empty();
      // A command is offered the common output options only if it makes accesses, plus its own
      // options and always --help and --version.
      if ((common && command.makes_accesses) || option.command == command.name ||
          !option.short_name.empty()) {
        options += (options.empty() ? "" : " ") + std::string(option.name);
      }
    }
    arms += "    " + std::string(command.name) + ") options=\"" + options + "\"";
    // Width words are offered only when the previous word is the command's name, the one place a
    // width may stand; the test looks only at the first usage line.
    if (command.usages.front().find(text::kWidthUsage) != std::string_view::npos) {
      arms += "\n      [ \"$previous\" != " + std::string(command.name) +
              " ] || options+=\" -8 -16 -32\"";
    }
    arms += " ;;\n";
  }
  // Every option with no owner, --help and --version among them, followed by the command names.
  std::string first;  // before the command: every option, and the commands
  for (const OptionEntry& option : kOptions) {
    if (option.command.empty()) first += std::string(option.name) + " ";
  }
  // The script finds the command as the first word before the cursor that is a command name; a
  // value-taking option before the cursor completes its value instead, and --every and --count
  // offer nothing. sim's own word and file names for run and policy are handled after the arms, so
  // they replace the option list unless the current word starts with "-".
  return std::string(text::kCompletionHeader) +
         "_brimo_io() {\n"
         "  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  local command=\"\" word options\n"
         "  for word in \"${COMP_WORDS[@]:1:COMP_CWORD - 1}\"; do\n"
         "    case \" " + names + " \" in\n"
         "      *\" $word \"*) command=$word; break ;;\n"
         "    esac\n"
         "  done\n"
         "  case $previous in\n"
         "    --format) mapfile -t COMPREPLY < <(compgen -W \"dec hex amp\" -- \"$current\"); return ;;\n"
         "    --log) mapfile -t COMPREPLY < <(compgen -f -- \"$current\"); return ;;\n"
         "    --driver)\n"
         "      mapfile -t COMPREPLY < <(compgen -W \"simulated hardware\" -- \"$current\";\n"
         "        compgen -f -- \"$current\")\n"
         "      return ;;\n"
         "    --every | --count) return ;;\n"
         "  esac\n"
         "  case $command in\n"
         "    \"\") options=\"" + first + names + "\" ;;\n" + arms +
         "  esac\n"
         "  case $command:$previous in\n"
         "    sim:sim) options=\"reset\" ;;\n"
         "    run:* | policy:*)\n"
         "      if [[ \"$current\" != -* ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
         "        return\n"
         "      fi\n"
         "      ;;\n"
         "  esac\n"
         "  mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$current\")\n"
         "}\n"
         "complete -o filenames -F _brimo_io brimo-io\n";
}

}  // namespace brimo::io
