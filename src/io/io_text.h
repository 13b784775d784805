// Every text that brimo-io shows: its usage, and its messages. The words
// for refused entries and failed driver calls are the window's
// (port/transfer_messages.h); the port helper's own words come from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "port/transfer_messages.h"

namespace brimo::io::text {

// What the words of a command are called in messages.
inline constexpr std::string_view kPort = "port";
inline constexpr std::string_view kValue = "value";
inline constexpr std::string_view kMask = "mask";
inline constexpr std::string_view kCount = "count";
inline constexpr std::string_view kTimeBetweenReads = "time between reads";
inline constexpr std::string_view kNumberOfReads = "number of reads";
inline constexpr std::string_view kHowToMeanZero = "type 0";

inline constexpr std::string_view kReadUsage = "read [-8|-16|-32] PORT [COUNT]";
inline constexpr std::string_view kWriteUsage = "write [-8|-16|-32] PORT VALUE...";
inline constexpr std::string_view kExpectUsage = "expect 8|16|32 PORT VALUE [mask MASK]";
inline constexpr std::string_view kSleepUsage = "sleep TIME, as in sleep 10ms, 1.5s or 500us";
inline constexpr std::string_view kWatchUsage =
    "watch [-8|-16|-32] PORT [--every MS] [--changes] [--count N]";
inline constexpr std::string_view kRunUsage = "run FILE|-";
inline constexpr std::string_view kPolicyUsage = "policy [FILE]";
inline constexpr std::string_view kSimUsage = "sim reset";

// --help and --version. policy_file: the installed port policy file, or
// empty where there is none.
std::string Help(std::string_view policy_file);
std::string Version();
std::string UsageHint();

// Words of a command.
std::string EmptyArgument(std::string_view name);
std::string NotACStyleNumber(std::string_view name, std::string_view text, char prefix);
std::string NotAPort(std::string_view text, std::string_view hint);
std::string NotAWholeNumber(std::string_view name, std::string_view text, std::uint32_t lowest,
                            std::uint32_t highest);
std::string NotAWidth(std::string_view text);
std::string NotAPause(std::string_view text);
std::string PastTheIoSpace(port::Transfer transfer, std::uint16_t port, std::uint32_t count);
std::string MissingWords(std::string_view usage);
std::string ExtraWord(std::string_view word, std::string_view usage);
// A word that stands where only one word may ("mask").
std::string NotTheWord(std::string_view word, std::string_view only, std::string_view usage);
std::string WidthComesFirst(std::string_view message, std::string_view command);
std::string NotAScriptCommand(std::string_view word);

// Options and commands.
std::string OptionNeedsValue(std::string_view name);
std::string OptionTakesNoValue(std::string_view name);
std::string NotAFormat(std::string_view value);
std::string EmptyLogName();
std::string UnknownOption(std::string_view name);
std::string NoCommand();
std::string UnknownCommand(std::string_view command);
std::string WatchOptionElsewhere(std::string_view name);
std::string NotASimCommand(std::string_view word);
std::string TakesNoOutputOptions(std::string_view command);
// A refusal of the command line, saying that no port was accessed.
std::string NothingAccessed(std::string_view message);

// Scripts and the log file.
std::string Location(std::string_view file, int line);  // "uart.txt:7: "
std::string ScriptUnreadable(std::string_view script, std::string_view reason);
std::string ScriptTooLarge(std::string_view script, std::size_t limit);
std::string ScriptRefused(std::string_view script, int lines_with_errors, std::size_t shown);
std::string LogUnopenable(std::string_view file, std::string_view reason);

// Accesses and their records.
std::string ChangedBits(std::string_view mask, int count, std::string_view bits);
std::string ExpectedUnderMask(std::string_view expected, std::string_view mask);
// mask empty: the whole width was compared.
std::string Mismatch(std::string_view transfer, std::uint16_t port, std::string_view got,
                     std::string_view expected, std::string_view mask,
                     std::string_view masked, bool in_script);
std::string StoppedAt(std::size_t access, std::size_t total);
std::string Interrupted();
// file empty: standard output.
std::string OutputFailed(std::string_view file, std::string_view reason);
std::string Unexpected(std::string_view what);

// The policy command.
std::string PolicyUnreadable(std::string_view file, std::string_view reason);
std::string PolicyRefused(std::string_view file, std::size_t shown, bool more_not_shown);
std::string PolicyAllows(std::string_view file, std::string_view group, bool no_port);
std::string PolicyRangeLine(std::string_view range, int line);
std::string PolicyUsed(std::string_view file);
std::string PolicyUnavailable();

// sim reset. where: the file, or why there is no shared space; notice: what
// was wrong with the file found, which a fresh space replaced.
std::string SpaceStartedAfresh(std::string_view where);
std::string NoSharedSpace(std::string_view where);
std::string SpaceNotice(std::string_view notice);

}  // namespace brimo::io::text
