// Every text that brimo-io shows: its usage, and its messages. The words
// for refused entries and failed driver calls are the window's
// (port/transfer_messages.h); the port helper's own words come from it.
#pragma once

#include <chrono>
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

// The words of the usages, as messages name what is missing or misplaced.
inline constexpr std::string_view kPortWord = "PORT";
inline constexpr std::string_view kValueWord = "VALUE";
inline constexpr std::string_view kMaskWord = "MASK";
inline constexpr std::string_view kCountWord = "COUNT";
inline constexpr std::string_view kTimeWord = "TIME";
inline constexpr std::string_view kFileWord = "FILE";
inline constexpr std::string_view kResetWord = "reset";
// A log line's outcome for an access that went as asked.
inline constexpr std::string_view kLoggedOk = "ok";
// The keywords between a command's numbers.
inline constexpr std::string_view kMaskKeyword = "mask";
inline constexpr std::string_view kEveryKeyword = "every";
inline constexpr std::string_view kTimeoutKeyword = "timeout";
inline constexpr std::string_view kExpectKeywords = "mask";
inline constexpr std::string_view kWaitKeywords = "mask, every or timeout";

inline constexpr std::string_view kWidthUsage = "[-8|-16|-32]";
inline constexpr std::string_view kReadUsage = "read [-8|-16|-32] PORT [COUNT]";
inline constexpr std::string_view kWriteUsage = "write [-8|-16|-32] PORT VALUE...";
inline constexpr std::string_view kMaskedWriteUsage = "write [-8|-16|-32] PORT VALUE mask MASK";
inline constexpr std::string_view kExpectUsage = "expect [-8|-16|-32] PORT VALUE [mask MASK]";
inline constexpr std::string_view kWaitUsage =
    "wait [-8|-16|-32] PORT VALUE [mask MASK] [every TIME] [timeout TIME]";
inline constexpr std::string_view kSleepUsage = "sleep TIME";
inline constexpr std::string_view kWatchUsage =
    "watch [-8|-16|-32] PORT [--every MS] [--changes] [--count N]";
inline constexpr std::string_view kRunUsage = "run [--check|--verify] FILE|-";
inline constexpr std::string_view kPolicyUsage = "policy [FILE]";
inline constexpr std::string_view kSimUsage = "sim reset";

// Each command's line of help; a line feed starts a further line.
inline constexpr std::string_view kReadHelp =
    "read the port, or COUNT accesses at consecutive ports;\nprint each value";
inline constexpr std::string_view kWriteHelp =
    "write each value to the port, in order; with mask, read the\nport and write it back with "
    "the bits of MASK taken from VALUE";
inline constexpr std::string_view kExpectHelp =
    "read the port; exit 3 unless the bits of MASK (default all)\nare those of VALUE";
inline constexpr std::string_view kWaitHelp =
    "read the port every TIME (1ms) until the bits of MASK are\nthose of VALUE; exit 3 when "
    "the timeout (1s) runs out";
inline constexpr std::string_view kSleepHelp =
    "pause, as in sleep 10ms, 1.5s or 500us; at most an hour";
inline constexpr std::string_view kWatchHelp =
    "read the port again and again, each value with the time,\nuntil Ctrl+C";
inline constexpr std::string_view kRunHelp =
    "run a script of these commands, one a line, with # comments;\na log made with --log is "
    "one; an error on any line, and no\naccess is made";
inline constexpr std::string_view kPolicyHelp = "check a port policy file";
inline constexpr std::string_view kSimHelp =
    "start the simulated I/O space that your programs share\nafresh: every device as at "
    "power-on, its log and terminal empty";

inline constexpr std::string_view kFormatOption = "--format";
inline constexpr std::string_view kJsonOption = "--json";
inline constexpr std::string_view kLogOption = "--log";
inline constexpr std::string_view kDriverOption = "--driver";
inline constexpr std::string_view kEveryOption = "--every";
inline constexpr std::string_view kChangesOption = "--changes";
inline constexpr std::string_view kCountOption = "--count";
inline constexpr std::string_view kCheckOption = "--check";
inline constexpr std::string_view kVerifyOption = "--verify";
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

inline constexpr std::string_view kWidthWords = "-8, -16, -32";
inline constexpr std::string_view kWidthHelp =
    "the width, right after the command's name: 8 bits (the\ndefault), 16 or 32";
inline constexpr std::string_view kFormatHelp = "print values as 90, 0x5A or &H5A (the default)";
inline constexpr std::string_view kJsonHelp = "print one JSON object per access instead";
inline constexpr std::string_view kLogHelp =
    "append each access to FILE as a script line, with its time\nand outcome in a comment";
inline constexpr std::string_view kDriverHelp =
    "the port driver: the simulated PC, the hardware driver or a\ndriver library's file; "
    "by default $BRIMO_DRIVER, else the\nlibrary search";
inline constexpr std::string_view kEveryHelp = "milliseconds from one read to the next (100)";
inline constexpr std::string_view kChangesHelp =
    "print only values that differ from the last, with the\nbits that changed";
inline constexpr std::string_view kCountHelp = "stop after N reads";
inline constexpr std::string_view kCheckHelp = "check the script whole; make no access";
inline constexpr std::string_view kVerifyHelp =
    "stop, with exit 3, at a logged read that gives another\nvalue";
inline constexpr std::string_view kHelpHelp = "print this help and exit";
inline constexpr std::string_view kVersionHelp = "print the version and exit";

inline constexpr std::string_view kHelpIntroduction =
    "Usage: brimo-io [OPTIONS] COMMAND [WORDS]\n"
    "\n"
    "Reads and writes the I/O ports of an x86 PC: one access of exactly the width\n"
    "asked for per value, through Brimo's port driver library. See brimo-io(1).\n"
    "\n";
inline constexpr std::string_view kHelpCommandsHeading = "Commands:\n";
inline constexpr std::string_view kHelpIndent = "      ";
inline constexpr std::string_view kHelpOptionsHeading = "\nOptions:\n";
inline constexpr std::string_view kHelpClosing =
    "\n"
    "Numbers are decimal (888), &H hex (&H378), &O octal (&O1570) or C's 0x378,\n"
    "and must be read whole and be whole: 378h, 3F8 and 2.5 are refused. &H8000\n"
    "to &HFFFF read as negative numbers, as in the window: type port FFFF as\n"
    "0xFFFF or 65535. COUNT is plain decimal. A value may be signed or unsigned\n"
    "(a double word takes -2147483648 to 4294967295); after -- a word is taken\n"
    "as it is, so write a value of -16 as: write 0x300 -- -16.\n"
    "\n"
    "Exit status: 0 done; 1 an access failed or was refused, or there was no\n"
    "shared simulated I/O space to reset; 2 a usage, number or script error, and\n"
    "no access was made; 3 an expect, a wait or a replayed read did not match;\n"
    "128+N stopped by signal N (Ctrl+C, SIGTERM, SIGHUP) after the access under\n"
    "way.\n";
inline constexpr std::string_view kCompletionHeader =
    "# bash completion for brimo-io, made from its table of commands.\n";

// --help's line for the policy command, which names the installed policy.
std::string PolicyHelp(std::string_view policy_file);
std::string Version();
std::string UsageHint();

// Words of a command.
std::string EmptyArgument(std::string_view name);
std::string NotACStyleNumber(std::string_view name, std::string_view text, char prefix);
std::string NotAPort(std::string_view text, std::string_view hint);
std::string NotAWholeNumber(std::string_view name, std::string_view text, std::uint32_t lowest,
                            std::uint32_t highest);
std::string NotAWidth(std::string_view text);
std::string NotADuration(std::string_view text);
// A port, value or mask with a fraction: which whole number was meant?
std::string NotWhole(std::string_view name, std::string_view text, double below, double above);
// " For port &HFFFF, type 0xFFFF or 65535.": for &H text that reads as a
// negative number.
std::string PortTypedAs(std::uint16_t port);
// what: the word of the usage that stands there ("PORT", "VALUE").
std::string WidthOutOfPlace(std::string_view word, std::string_view command,
                            std::string_view what);
std::string PortLooksLikeAWidth(std::string_view text);
std::string CountLooksLikeAPort(std::string_view text, std::string_view command,
                                std::uint32_t highest);
std::string MaskedWriteTakesOneValue(std::string_view usage);
std::string KeywordTwice(std::string_view keyword, std::string_view usage);
std::string PastTheIoSpace(port::Transfer transfer, std::uint16_t port, std::uint32_t count);
std::string MissingWords(std::string_view usage);
std::string ExtraWord(std::string_view word, std::string_view usage);
// A word that stands where only one word may ("mask").
std::string NotTheWord(std::string_view word, std::string_view only, std::string_view usage);
std::string NotAScriptCommand(std::string_view word);

// Options and commands.
std::string OptionNeedsValue(std::string_view name);
std::string OptionTakesNoValue(std::string_view name);
std::string NotAFormat(std::string_view value);
std::string EmptyLogName();
std::string UnknownOption(std::string_view name);
std::string NoCommand();
std::string UnknownCommand(std::string_view command);
std::string OptionOfAnotherCommand(std::string_view name, std::string_view command);
std::string OptionGivenTwice(std::string_view name);
// "--log read": the file would be named as a command is.
std::string OptionValueIsACommand(std::string_view name, std::string_view value);
std::string CheckOrVerify();
// "-16 read 0x300": the width before the command.
std::string WidthBeforeCommand(std::string_view word);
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
std::string LogIsAFifoWithoutReader(std::string_view file);
std::string DriverNotChosen(std::string_view reason);

// Accesses and their records.
std::string ChangedBits(std::string_view mask, int count, std::string_view bits);
// mask empty: the whole width was compared.
std::string Mismatch(std::string_view transfer, std::uint16_t port, std::string_view got,
                     std::string_view expected, std::string_view mask,
                     std::string_view masked, bool in_script);
std::string StoppedAt(std::size_t access, std::size_t total);
inline constexpr std::string_view kEveryAccessBefore = "every access before it was made";
// "1s", "250ms", "500us": a duration as a script writes it.
std::string DurationText(std::chrono::microseconds duration);
// "Ctrl+C", "SIGTERM"; progress: what was made before it.
std::string StoppedBy(std::string_view cause, std::string_view progress);
// "made 11 of 100 writes"
std::string MadeOf(std::size_t made, std::size_t total, std::string_view noun);
// The script line whose access was the last made; 0: none was.
std::string LastLineMade(std::string_view script, int line);
// file empty: standard output. unprinted: the accesses made whose lines
// could not be printed; unlogged: those made that are not in the log;
// logged: whether the log holds every access.
std::string OutputFailed(std::string_view file, std::string_view reason, std::size_t unprinted,
                         std::size_t unlogged, bool logged);
// A wait that ran out: the message about the last read, and the timeout.
std::string WaitTimedOut(std::string_view last_read, std::string_view timeout);
// A replayed read that gave another value than its log line holds.
std::string NotAsLogged(std::string_view transfer, std::uint16_t port, std::string_view got,
                        std::string_view logged);
std::string ScriptChecked(std::string_view script, std::size_t lines);
std::string NotALoggedRead();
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
