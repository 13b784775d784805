#include "io/io_text.h"

#include "brimo_version.h"
#include "io/arguments.h"
#include "port/number_text.h"
#include "port/unicode_text.h"

namespace brimo::io::text {
namespace {

using port::Quoted;

std::string Str(std::string_view text) { return std::string(text); }

std::string Decimal(std::uint32_t number) { return std::to_string(number); }

// File names as given, but nothing in them steers the terminal.
constexpr std::size_t kLongestFileName = 200;
std::string FileName(std::string_view file) { return port::ShownText(file, kLongestFileName); }

// The simulated space's words on its file, which name the file and a
// system error, as the end of a sentence.
constexpr std::size_t kLongestSpaceText = 600;
std::string SpaceSentenceEnd(std::string_view text) {
  std::string end = port::ShownText(text, kLongestSpaceText);
  if (!end.ends_with('.')) end += '.';
  return end;
}

constexpr std::string_view kHelp =
    "Usage: brimo-io [OPTIONS] COMMAND [WORDS]\n"
    "\n"
    "Reads and writes the I/O ports of an x86 PC: one access of exactly the width\n"
    "asked for per value, through Brimo's port driver library. See brimo-io(1).\n"
    "\n"
    "Commands:\n"
    "  read [-8|-16|-32] PORT [COUNT]   read the port, or COUNT accesses at\n"
    "                                   consecutive ports; print each value\n"
    "  write [-8|-16|-32] PORT VALUE...\n"
    "                                   write each value to the port, in order\n"
    "  watch [-8|-16|-32] PORT          read the port again and again, each value\n"
    "                                   with the time, until Ctrl+C\n"
    "  expect 8|16|32 PORT VALUE [mask MASK]\n"
    "                                   read the port; exit 3 unless the bits of\n"
    "                                   MASK (default all) are those of VALUE\n"
    "  run FILE|-                       run a script: read, write, expect and\n"
    "                                   sleep lines (sleep 10ms), # comments; an\n"
    "                                   error on any line, and no access is made\n"
    "@POLICY@"
    "  sim reset                        start the simulated I/O space that your\n"
    "                                   programs share afresh: every device as\n"
    "                                   at power-on, its log and terminal empty\n"
    "\n"
    "Options:\n"
    "  -8, -16, -32          the width, right after the command: 8 bits (the\n"
    "                        default), 16 or 32\n"
    "  --every MS            watch: milliseconds from one read to the next (100)\n"
    "  --changes             watch: print only values that differ from the last,\n"
    "                        with the bits that changed\n"
    "  --count N             watch: stop after N reads\n"
    "  --format dec|hex|amp  print values as 90, 0x5A or &H5A (the default)\n"
    "  --json                print one JSON object per access and line instead\n"
    "  --log FILE            append one line per access to FILE: time, command,\n"
    "                        width, port, value, outcome\n"
    "  -h, --help            print this help and exit\n"
    "  -v, --version         print the version and exit\n"
    "\n"
    "Numbers are decimal (888), &H hex (&H378), &O octal (&O1570) or C's 0x378,\n"
    "and must be read whole: 378h and 3F8 are refused. &H8000 to &HFFFF read as\n"
    "negative numbers, as in the window: type port FFFF as 0xFFFF or 65535.\n"
    "\n"
    "Exit status: 0 done; 1 an access failed or was refused, or there was no\n"
    "shared simulated I/O space to reset; 2 a usage, number or script error, and\n"
    "no access was made; 3 an expect did not match.\n";

// A usage that ends with "VALUE..." ends the sentence as it is.
std::string EndingWith(std::string_view usage) {
  return Str(usage) + (usage.back() == '.' ? "" : ".");
}

}  // namespace

std::string Help(std::string_view policy_file) {
  std::string help(kHelp);
  const std::string policy =
      policy_file.empty() ? ""
                          : "  policy [FILE]                    check a port policy file; by "
                            "default\n                                   " +
                                Str(policy_file) + "\n";
  return help.replace(help.find("@POLICY@"), 8, policy);
}

std::string Version() { return "brimo-io " + Str(kVersionText); }

std::string UsageHint() { return "Run brimo-io --help for the usage."; }

std::string EmptyArgument(std::string_view name) {
  return "The " + Str(name) + " is empty: type a number, such as 888, &H378 or 0x378.";
}

std::string NotACStyleNumber(std::string_view name, std::string_view text, char prefix) {
  const std::string_view radix = prefix == 'x' ? "hex" : prefix == 'o' ? "octal" : "binary";
  const std::string_view example = prefix == 'x' ? "0x378" : prefix == 'o' ? "0o17" : "0b101";
  return "The " + Str(name) + " " + Quoted(text) + " starts with 0" + prefix + " but is no " +
         Str(radix) + " number of at most 32 bits: after 0" + prefix + " come " + Str(radix) +
         " digits only, as in " + Str(example) + ".";
}

std::string NotAPort(std::string_view text, std::string_view hint) {
  return "The port " + Quoted(text) +
         " is not a port of the I/O space (0 to 65535, &H0 to &HFFFF)." + Str(hint);
}

std::string NotAWholeNumber(std::string_view name, std::string_view text, std::uint32_t lowest,
                            std::uint32_t highest) {
  return "The " + Str(name) + " " + Quoted(text) + " is not a whole number from " +
         Decimal(lowest) + " to " + Decimal(highest) + ".";
}

std::string NotAWidth(std::string_view text) {
  return "The width " + Quoted(text) + " is not 8, 16 or 32.";
}

std::string NotAPause(std::string_view text) {
  return "The time " + Quoted(text) +
         " is not a pause with its unit, in whole microseconds and at most an hour: write it "
         "as 500us, 10ms or 1.5s.";
}

std::string PastTheIoSpace(port::Transfer transfer, std::uint16_t port, std::uint32_t count) {
  const auto fit = (0x10000 - std::uint32_t{port}) / static_cast<std::uint32_t>(Bytes(transfer.width));
  const std::string end = " would run past port &HFFFF, the end of the I/O space";
  const std::string name = port::TransferName(transfer);
  if (fit == 0) return "A " + name + " at port " + port::HexText(std::int32_t{port}) + end + ".";
  return Decimal(count) + " " + name + "s from port " + port::HexText(std::int32_t{port}) + end +
         ": at most " + Decimal(fit) + " fit.";
}

std::string MissingWords(std::string_view usage) {
  return "Something is missing: the command is " + EndingWith(usage);
}

std::string ExtraWord(std::string_view word, std::string_view usage) {
  return Quoted(word) + " is one word too many: the command is " + EndingWith(usage);
}

std::string NotTheWord(std::string_view word, std::string_view only, std::string_view usage) {
  return Quoted(word) + " stands where only " + Quoted(only) + " may: the command is " +
         EndingWith(usage);
}

std::string WidthComesFirst(std::string_view message, std::string_view command) {
  return Str(message) + " A width goes right after the command's name, as in " + Str(command) +
         " -16 PORT.";
}

std::string NotAScriptCommand(std::string_view word) {
  return Quoted(word) +
         " is not a command of a script: a line holds read, write, expect or sleep, or a # "
         "comment.";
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
         ": brimo-io takes read, write, watch, expect, run, policy or sim.";
}

std::string WatchOptionElsewhere(std::string_view name) {
  return "The option " + Str(name) + " belongs to watch.";
}

std::string NotASimCommand(std::string_view word) {
  return "There is no command sim " + Quoted(word) + ": the command is " + EndingWith(kSimUsage);
}

std::string TakesNoOutputOptions(std::string_view command) {
  return Str(command) + " makes no access, so it takes no --format, --json or --log.";
}

std::string NothingAccessed(std::string_view message) {
  std::string concluded(message);
  const bool ends_with_full_stop =
      concluded.ends_with('.') && !concluded.ends_with("...");
  if (ends_with_full_stop) concluded.pop_back();
  return concluded + "; no port was accessed.";
}

std::string Location(std::string_view file, int line) {
  return FileName(file) + ":" + std::to_string(line) + ": ";
}

std::string ScriptUnreadable(std::string_view script, std::string_view reason) {
  return "The script " + FileName(script) + " could not be read: " + Str(reason) +
         "; no port was accessed.";
}

std::string ScriptTooLarge(std::string_view script, std::size_t limit) {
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

std::string ChangedBits(std::string_view mask, int count, std::string_view bits) {
  return "changed " + Str(mask) + (count == 1 ? " (bit " : " (bits ") + Str(bits) + ")";
}

std::string ExpectedUnderMask(std::string_view expected, std::string_view mask) {
  if (mask.empty()) return "expected " + Str(expected);
  return "expected " + Str(expected) + " under mask " + Str(mask);
}

std::string Mismatch(std::string_view transfer, std::uint16_t port, std::string_view got,
                     std::string_view expected, std::string_view mask,
                     std::string_view masked, bool in_script) {
  std::string message = "The " + Str(transfer) + " of port " +
                        port::HexText(std::int32_t{port}) + " gave " + Str(got);
  if (!mask.empty()) message += ", which under the mask " + Str(mask) + " is " + Str(masked);
  message += ", not " + Str(expected) + " as expected";
  return message + (in_script ? "; the script stops here." : ".");
}

std::string StoppedAt(std::size_t access, std::size_t total) {
  return "Stopped at access " + std::to_string(access) + " of " + std::to_string(total) +
         ": those before it were made, none after it.";
}

std::string Interrupted() {
  return "Stopped by Ctrl+C: every access before it was made, none after it.";
}

std::string OutputFailed(std::string_view file, std::string_view reason) {
  const std::string what = file.empty() ? "standard output" : "the log " + FileName(file);
  return "Writing " + what + " failed: " + Str(reason) + "; no further port was accessed.";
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
  if (sentence.front() >= 'a' && sentence.front() <= 'z') sentence.front() -= 'a' - 'A';
  return sentence;
}

std::string NoSharedSpace(std::string_view where) {
  return "There is no shared simulated I/O space to start afresh: " + SpaceSentenceEnd(where) +
         " Each program has a space of its own then, fresh when it starts.";
}

}  // namespace brimo::io::text
