/*
 * Builds every sentence brimo-io shows: usage and number errors, script and log failures, access
 * results, policy reports and simulated-space notices, each from the values it names. Text typed
 * by the user is shown through Quoted, and file names and the simulated space's words through
 * ShownText with a length cap. Errors found before any access end with "; no port was accessed.",
 * and NothingAccessed gives that ending to a message built elsewhere. The functions keep no state
 * and can be called in any order.
 */
#include "io/io_text.h"

#include <cstdio>

#include "brimo_version.h"
#include "io/arguments.h"
#include "port/number_text.h"
#include "port/unicode_text.h"

namespace brimo::io::text {
namespace {

using port::Quoted;

// Makes a std::string so that + can join pieces, since two string_views cannot be added.
std::string Str(std::string_view text) { return std::string(text); }

std::string Decimal(std::uint32_t number) { return std::to_string(number); }

// File names as given, but nothing in them steers the terminal.
constexpr std::size_t kLongestFileName = 200;
std::string FileName(std::string_view file) { return port::ShownText(file, kLongestFileName); }

// The simulated space's words on its file, which name the file and a
// system error, as the end of a sentence.
constexpr std::size_t kLongestSpaceText = 600;
// A text already ending in '.' or "..." gets no further full stop.
std::string SpaceSentenceEnd(std::string_view text) {
  std::string end = port::ShownText(text, kLongestSpaceText);
  if (!end.ends_with('.')) end += '.';
  return end;
}

// A usage that ends with "VALUE..." ends the sentence as it is.
std::string EndingWith(std::string_view usage) {
  return Str(usage) + (usage.back() == '.' ? "" : ".");
}

}  // namespace

std::string PolicyHelp(std::string_view policy_file) {
  // The file goes on a line of its own after "; by default", which HelpText's Indented then
  // indents to the help column.
  return Str(kPolicyHelp) + "; by default\n" + Str(policy_file);
}

std::string Version() { return "brimo-io " + Str(kVersionText); }

std::string UsageHint() { return "Run brimo-io --help for the usage."; }

// name is what the argument is, e.g. "port", giving "The port is empty: ...".
std::string EmptyArgument(std::string_view name) {
  return "The " + Str(name) + " is empty: type a number, such as 888, &H378 or 0x378.";
}

std::string NotACStyleNumber(std::string_view name, std::string_view text, char prefix) {
  // Any prefix other than 'x' or 'o' is described as binary.
  const std::string_view radix = prefix == 'x' ? "hex" : prefix == 'o' ? "octal" : "binary";
  const std::string_view example = prefix == 'x' ? "0x378" : prefix == 'o' ? "0o17" : "0b101";
  return "The " + Str(name) + " " + Quoted(text) + " starts with 0" + prefix + " but is no " +
         Str(radix) + " number of at most 32 bits: after 0" + prefix + " come " + Str(radix) +
         " digits only, as in " + Str(example) + ".";
}

std::string NotAPort(std::string_view text, std::string_view hint) {
  // hint follows the full stop without a space, so it must start with its own space, as
  // PortTypedAs's text does.
  return "The port " + Quoted(text) +
         " is not a port of the I/O space (0 to 65535, &H0 to &HFFFF)." + Str(hint);
}

std::string NotAWholeNumber(std::string_view name, std::string_view text, std::uint32_t lowest,
                            std::uint32_t highest) {
  // For watch's count the bounds read "from 1 to 2147483647".
  return "The " + Str(name) + " " + Quoted(text) + " is not a whole number in decimal digits from " +
         Decimal(lowest) + " to " + Decimal(highest) + ".";
}

std::string NotAWidth(std::string_view text) {
  return "The width " + Quoted(text) + " is not -8, -16 or -32.";
}

std::string NotADuration(std::string_view text) {
  return "The time " + Quoted(text) +
         " is not a duration with its unit, in whole microseconds, from 0 to an hour: write it "
         "as 500us, 10ms, 1.5s or 3600s.";
}

std::string NotWhole(std::string_view name, std::string_view text, double below, double above) {
  // "%.0f" prints each bound with no fraction, so 2.0 and 3.0 give "type 2 or 3".
  const auto whole = [](double number) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", number);
    return std::string(digits);
  };
  return "The " + Str(name) + " " + Quoted(text) + " is not a whole number: type " +
         whole(below) + " or " + whole(above) + ".";
}

std::string PortTypedAs(std::uint16_t port) {
  // substr(2) drops the first two characters of HexText's text, its prefix, so the same hex digits
  // follow "0x".
  return " For port " + port::HexText(std::int32_t{port}) + ", type 0x" +
         port::HexText(std::int32_t{port}).substr(2) + " or " + Decimal(port) + ".";
}

std::string WidthOutOfPlace(std::string_view word, std::string_view command,
                            std::string_view what) {
  // For example word "-16" with command "write" suggests "write -16 PORT", or "write PORT -- -16"
  // for a negative number.
  return Quoted(word) + " stands where " + Str(what) +
         " goes: a width goes right after the command's name, as in " + Str(command) + " " +
         Str(word) + " PORT; a negative number goes after --, as in " + Str(command) +
         " PORT -- " + Str(word) + ".";
}

std::string PortLooksLikeAWidth(std::string_view text) {
  return "The port " + Quoted(text) + " looks like a width without its -: a width goes right "
         "after the command's name, as in read -" + Str(text) + " PORT. For port " + Str(text) +
         " itself, type 0x" + port::HexText(static_cast<std::int32_t>(port::NumberFromText(text)))
             .substr(2) + ".";
}

std::string CountLooksLikeAPort(std::string_view text, std::string_view command,
                                std::uint32_t highest) {
  return "The count " + Quoted(text) + " is written as a port is; " + Str(command) +
         " takes one port and then how many accesses, in plain decimal from 1 to " +
         Decimal(highest) + ", as in " + Str(command) + " 0x3F8 8.";
}

std::string KeywordTwice(std::string_view keyword, std::string_view usage) {
  return Quoted(keyword) + " is given twice: the command is " + EndingWith(usage);
}

std::string MaskedWriteTakesOneValue(std::string_view usage) {
  return "A write with mask takes one value: the command is " + EndingWith(usage);
}

std::string PastTheIoSpace(port::Transfer transfer, std::uint16_t port, std::uint32_t count) {
  // How many transfers still fit from the port to the end: from port 0xFFF0 with 4-byte transfers,
  // (65536 - 65520) / 4 = 4; from 0xFFFF with 2-byte transfers, 1 / 2 = 0.
  const auto fit = (0x10000 - std::uint32_t{port}) / static_cast<std::uint32_t>(port::Bytes(transfer.width));
  const std::string end = " would run past port &HFFFF, the end of the I/O space";
  const std::string name = port::TransferName(transfer);
  // When not even one transfer fits, the count is left out and the sentence speaks of a single
  // transfer.
  if (fit == 0) return "A " + name + " at port " + port::HexText(std::int32_t{port}) + end + ".";
  return Decimal(count) + " " + name + "s from port " + port::HexText(std::int32_t{port}) + end +
         ": at most " + Decimal(fit) + " fit.";
}

std::string MissingWords(std::string_view usage) {
  // MissingWords, ExtraWord, NotTheWord and KeywordTwice all end with the full usage line through
  // EndingWith.
  return "Something is missing: the command is " + EndingWith(usage);
}

std::string ExtraWord(std::string_view word, std::string_view usage) {
  return Quoted(word) + " is one word too many: the command is " + EndingWith(usage);
}

std::string NotTheWord(std::string_view word, std::string_view only, std::string_view usage) {
  return Quoted(word) + " stands where only " + Quoted(only) + " may: the command is " +
         EndingWith(usage);
}

std::string NotAScriptCommand(std::string_view word) {
  return Quoted(word) +
         " is not a command of a script: a line holds read, write, expect, wait or sleep, or "
         "a # comment.";
}

std::string OptionNeedsValue(std::string_view name) {
  return "The option " + Str(name) + " needs a value after it.";
}

std::string OptionTakesNoValue(std::string_view name) {
  return "The option " + Str(name) + " takes no value.";
}

std::string NotAFormat(std::string_view value) {
  return "--format takes dec, hex or amp, not " + Quoted(value) + ".";
}

std::string EmptyLogName() { return "--log needs the name of a file."; }

std::string UnknownOption(std::string_view name) {
  return "There is no option " + Quoted(name) + ".";
}

std::string NoCommand() { return "No command was given."; }

std::string UnknownCommand(std::string_view command) {
  return "There is no command " + Quoted(command) +
         ": brimo-io takes read, write, expect, wait, sleep, watch, run, policy or sim.";
}

std::string OptionOfAnotherCommand(std::string_view name, std::string_view command) {
  return "The option " + Str(name) + " belongs to " + Str(command) + ".";
}

std::string OptionGivenTwice(std::string_view name) {
  return "The option " + Str(name) + " is given twice: give it once.";
}

std::string OptionValueIsACommand(std::string_view name, std::string_view value) {
  // Suggests the "=" form because TakeOptions does not check a value given after '=' against the
  // command names.
  return Str(name) + " would take " + Quoted(value) +
         ", a command's name, as its value: was the value left out? For a file so named, "
         "write " + Str(name) + "=" + Str(value) + ".";
}

std::string CheckOrVerify() { return "run takes --check or --verify, not both."; }

std::string WidthBeforeCommand(std::string_view word) {
  return "There is no command " + Quoted(word) +
         ": a width goes right after the command's name, as in read " + Str(word) + " PORT.";
}

std::string NotASimCommand(std::string_view word) {
  // kSimUsage is the only usage sim has, so it is the whole command shown.
  return "There is no command sim " + Quoted(word) + ": the command is " + EndingWith(kSimUsage);
}

std::string TakesNoOutputOptions(std::string_view command) {
  return Str(command) + " makes no access, so it takes no --format, --json, --log or --driver.";
}

std::string NothingAccessed(std::string_view message) {
  std::string concluded(message);
  // A lone full stop is dropped before the ending, so "Bad value." becomes "Bad value; no port was
  // accessed.", while a message ending in "..." keeps its dots.
  const bool ends_with_full_stop =
      concluded.ends_with('.') && !concluded.ends_with("...");
  if (ends_with_full_stop) concluded.pop_back();
  return concluded + "; no port was accessed.";
}

std::string Location(std::string_view file, int line) {
  // The "file:line: " prefix put before an error on a script line.
  return FileName(file) + ":" + std::to_string(line) + ": ";
}

std::string ScriptUnreadable(std::string_view script, std::string_view reason) {
  return "The script " + FileName(script) + " could not be read: " + Str(reason) +
         "; no port was accessed.";
}

std::string ScriptTooLarge(std::string_view script, std::size_t limit) {
  // The limit is shown in whole MiB, rounded down by the integer division.
  return "The script " + FileName(script) + " is larger than " +
         std::to_string(limit / (1024 * 1024)) + " MiB; no port was accessed.";
}

std::string ScriptRefused(std::string_view script, int lines_with_errors, std::size_t shown) {
  const std::string lines = lines_with_errors == 1
                                ? "1 line with an error"
                                : std::to_string(lines_with_errors) + " lines with errors";
  const std::string cut =
      static_cast<std::size_t>(lines_with_errors) > shown
          ? " (the first " + std::to_string(shown) + " are shown)"
          : "";
  return FileName(script) + ": " + lines + cut + "; no port was accessed.";
}

std::string LogUnopenable(std::string_view file, std::string_view reason) {
  return "The log " + FileName(file) + " could not be opened: " + Str(reason) +
         "; no port was accessed.";
}

std::string LogIsAFifoWithoutReader(std::string_view file) {
  return "The log " + FileName(file) +
         " is a FIFO that no program reads: start its reader first; no port was accessed.";
}

std::string DriverNotChosen(std::string_view reason) {
  // reason is expected to end its own sentence, since a space and a capital follow.
  return Str(reason) + " No port was accessed.";
}

std::string ChangedBits(std::string_view mask, int count, std::string_view bits) {
  // count only chooses between "bit" and "bits"; bits holds the list itself.
  return "changed " + Str(mask) + (count == 1 ? " (bit " : " (bits ") + Str(bits) + ")";
}

std::string Mismatch(std::string_view transfer, std::uint16_t port, std::string_view got,
                     std::string_view expected, std::string_view mask,
                     std::string_view masked, bool in_script) {
  std::string message = "The " + Str(transfer) + " of port " +
                        port::HexText(std::int32_t{port}) + " gave " + Str(got);
  // The masked value is mentioned only when a mask was given.
  if (!mask.empty()) message += ", which under the mask " + Str(mask) + " is " + Str(masked);
  message += ", not " + Str(expected) + " as expected";
  return message + (in_script ? "; the script stops here." : ".");
}

std::string StoppedAt(std::size_t access, std::size_t total) {
  return "Stopped at access " + std::to_string(access) + " of " + std::to_string(total) +
         ": those before it were made, none after it.";
}

std::string DurationText(std::chrono::microseconds duration) {
  const auto count = duration.count();
  // Uses the largest unit that divides exactly: 2000000 us gives "2s", 1500000 us "1500ms", 1500
  // us "1500us"; zero gives "0s".
  if (count % 1000000 == 0) return std::to_string(count / 1000000) + "s";
  if (count % 1000 == 0) return std::to_string(count / 1000) + "ms";
  return std::to_string(count) + "us";
}

std::string StoppedBy(std::string_view cause, std::string_view progress) {
  // progress is meant to be MadeOf's or LastLineMade's text, giving e.g. "Stopped by X: made 3 of
  // 5 reads, none after.".
  return "Stopped by " + Str(cause) + ": " + Str(progress) + ", none after.";
}

std::string MadeOf(std::size_t made, std::size_t total, std::string_view noun) {
  return "made " + std::to_string(made) + " of " + std::to_string(total) + " " + Str(noun) +
         (total == 1 ? "" : "s");
}

std::string LastLineMade(std::string_view script, int line) {
  if (line == 0) return "no access of " + FileName(script) + " was made";
  return "line " + std::to_string(line) + " of " + FileName(script) +
         " is the last whose access was made";
}

std::string OutputFailed(std::string_view file, std::string_view reason, std::size_t unprinted,
                         std::size_t unlogged, bool logged) {
  // An empty file name means the failure was on standard output.
  const std::string what = file.empty() ? "standard output" : "the log " + FileName(file);
  std::string lost;
  if (unlogged > 0) {
    lost += "; " + std::to_string(unlogged) + (unlogged == 1 ? " access" : " accesses") +
            " made " + (unlogged == 1 ? "is" : "are") + " not in the log";
  }
  if (unprinted > 0) {
    lost += "; " + std::to_string(unprinted) + (unprinted == 1 ? " value" : " values") +
            " could not be printed" + (logged ? " (the log holds every access)" : "");
  }
  return "Writing " + what + " failed: " + Str(reason) + lost + "; no further port was accessed.";
}

std::string WaitTimedOut(std::string_view last_read, std::string_view timeout) {
  // last_read ends the sentence itself; nothing is appended after it.
  return "Waited " + Str(timeout) + " in vain: " + Str(last_read);
}

std::string NotAsLogged(std::string_view transfer, std::uint16_t port, std::string_view got,
                        std::string_view logged) {
  return "The " + Str(transfer) + " of port " + port::HexText(std::int32_t{port}) + " gave " +
         Str(got) + ", not " + Str(logged) + " as logged; the replay stops here.";
}

std::string NotALoggedRead() {
  return "This read holds no logged value (\"# TIME ok VALUE\", a read of one port as --log "
         "writes it), so --verify cannot check it.";
}

std::string ScriptChecked(std::string_view script, std::size_t lines) {
  return FileName(script) + ": " + std::to_string(lines) +
         (lines == 1 ? " command" : " commands") + " checked, no error; no port was accessed.";
}

std::string Unexpected(std::string_view what) {
  return "Stopped: " + port::Reason(what);
}

std::string PolicyUnreadable(std::string_view file, std::string_view reason) {
  return "The port policy file " + FileName(file) + " could not be read: " + Str(reason) + ".";
}

std::string PolicyRefused(std::string_view file, std::size_t shown, bool more_not_shown) {
  return "The port helper would refuse " + FileName(file) +
         " whole, and no port could be used: correct the lines above" +
         (more_not_shown ? " (the first " + std::to_string(shown) + " bad lines are shown)."
                         : std::string("."));
}

std::string PolicyAllows(std::string_view file, std::string_view group, bool no_port) {
  return FileName(file) + " allows the members of the group " + Str(group) +
         (no_port ? " no port." : ":");
}

std::string PolicyRangeLine(std::string_view range, int line) {
  return "  " + Str(range) + ", line " + std::to_string(line);
}

std::string PolicyUsed(std::string_view file) {
  return "The port helper uses the installed port policy file " + FileName(file) +
         ": it and every directory above it are root's alone.";
}

std::string PolicyUnavailable() {
  return "policy checks the port policy of Brimo's port helper, which only the Linux build "
         "has.";
}

std::string SpaceStartedAfresh(std::string_view where) {
  return "Started the simulated I/O space " + FileName(where) +
         " afresh: every device as at power-on, its access log and terminal empty, for every "
         "program that uses it.";
}

std::string SpaceNotice(std::string_view notice) {
  std::string sentence = SpaceSentenceEnd(notice);
  // SpaceSentenceEnd always returns at least ".", so front() has a character; only a leading ASCII
  // lowercase letter is raised.
  if (sentence.front() >= 'a' && sentence.front() <= 'z') sentence.front() -= 'a' - 'A';
  return sentence;
}

std::string NoSharedSpace(std::string_view where) {
  // where is given as the end of a sentence, so the next sentence can follow after a space.
  return "There is no shared simulated I/O space to start afresh: " + SpaceSentenceEnd(where) +
         " Each program has a space of its own then, fresh when it starts.";
}

}  // namespace brimo::io::text
