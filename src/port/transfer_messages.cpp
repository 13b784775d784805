/*
 * Builds the sentences shown when a port read or write is refused or fails. Each entry message
 * begins with Start, which quotes the entry through Quoted and so through ShownText. It closes
 * with Ending, which adds the caller's outcome. DriverFailureMessage picks a sentence by the
 * driver error's kind, and a plain access failure also gets the hint about hex or octal addresses
 * that read as negative.
 */
#include "port/transfer_messages.h"

#include <cstdint>
#include <optional>

#include "port/number_text.h"
#include "port/unicode_text.h"

namespace brimo::port {
namespace {

std::string Ending(std::string_view outcome) {
  // An empty outcome just closes the sentence; "nothing was written" gives "; nothing was
  // written.".
  return outcome.empty() ? "." : "; " + std::string(outcome) + ".";
}

std::string Start(std::string_view entry_name, std::string_view text) {
  return "The " + std::string(entry_name) + " " + Quoted(text);
}

}  // namespace

std::string_view WidthName(TransferWidth width) {
  switch (width) {
    case TransferWidth::kByte: return "byte";
    case TransferWidth::kWord: return "word";
    case TransferWidth::kDword: return "dword";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::string TransferName(Transfer transfer) {
  return std::string(WidthName(transfer.width)) + (transfer.is_write ? " write" : " read");
}

std::string Quoted(std::string_view text) {
  return "\"" + ShownText(text, kLongestQuotedText) + "\"";
}

std::string Reason(std::string_view reason) {
  if (reason.empty()) return "the driver gave no reason.";
  // ShownText returns at least one character for non-empty input, so back() has something to read.
  // A reason cut short ends in "...", which already ends with a point and gains nothing more.
  std::string shown = ShownText(reason, kLongestReason);
  if (shown.back() != '.') shown += '.';
  return shown;
}

std::string Range(double lowest, double highest) {
  return "(" + DecimalText(lowest) + " to " + DecimalText(highest) + ")";
}

std::string EntryOutOfRangeMessage(const EntryOutOfRange& e, std::string_view entry_name,
                                   Transfer transfer, std::string_view outcome) {
  const std::string range = Range(e.lowest(), e.highest());
  // An address entry is told as not being a port number. Any other entry is told against the
  // transfer's width and direction, followed by Range's bracketed bounds.
  if (e.entry() == Entry::kAddress) {
    return Start(entry_name, e.text()) + " is not a port number " + range + Ending(outcome);
  }
  return Start(entry_name, e.text()) + " does not fit a " + TransferName(transfer) + " " +
         range + Ending(outcome);
}

std::string UnreachedDigitsMessage(const UnreachedDigitsEntry& e, std::string_view entry_name,
                                   std::string_view outcome) {
  return Start(entry_name, e.text()) +
         " holds digits, but reading stops before the first of them: it would read as 0. A "
         "number starts with its digits, with a sign or a point and digits, or with &H or &O "
         "and digits" + Ending(outcome);
}

std::string PartlyReadMessage(const PartlyReadEntry& e, std::string_view entry_name,
                              std::string_view how_to_mean_zero, std::string_view outcome) {
  const std::string start = Start(entry_name, e.text());
  // Position 0 means reading stopped before any digit, so the entry reads as 0 and the caller's
  // advice for meaning zero is given.
  if (e.position() == 0) {
    return start + " holds no digit: it would read as 0. To mean 0, " +
           std::string(how_to_mean_zero) + Ending(outcome);
  }
  const std::string instead =
      e.suggestion().empty()
          ? "A number is read whole: digits, with a sign, a point and an exponent, or &H or "
            "&O and digits, with nothing after them but blanks"
          : "To mean the number you wrote, type " + e.suggestion() + " instead";
  // position counts from 1 and names the character where reading stopped, so substr(position - 1,
  // 1) quotes that single byte. For "12x" at position 3 it quotes "x" and the entry reads as 12.
  // If that byte begins a multi-byte character, Quoted shows it as U+FFFD.
  return start + " is read only in part: reading stops at character " +
         DecimalText(static_cast<std::int32_t>(e.position())) + ", " +
         Quoted(e.text().substr(e.position() - 1, 1)) + ", so it would read as " +
         DecimalText(e.read_as()) + ". " + instead + Ending(outcome);
}

std::string ForeignCharacterMessage(const ForeignCharacterEntry& e, std::string_view entry_name,
                                    std::string_view outcome) {
  return Start(entry_name, e.text()) + " holds " + CharacterDescription(e.character()) +
         " at character " + DecimalText(static_cast<std::int32_t>(e.position())) +
         ". A number takes only printable ASCII characters, blanks, tabs and line feeds" +
         Ending(outcome);
}

std::string NegativePortHint(std::string_view address_text) {
  const std::optional<RadixDigits> digits = RadixDigitsOf(address_text);
  // Only text that RadixDigitsOf reads as hex or octal digits with a value from 0x8000 to 0xFFFF
  // gets a hint. For &O100000 the value is 32768, shown as 32768 - 65536 = -32768, and the user is
  // told to type 32768.
  if (!digits || digits->value < 0x8000 || digits->value > 0xFFFF) return "";
  const auto port = static_cast<std::int32_t>(digits->value);
  const bool hex = digits->radix == 16;
  return std::string(hex ? " Hex text from &H8000 to &HFFFF"
                         : " Octal text from &O100000 to &O177777") +
         " reads as a negative number (" + (hex ? HexText(port) : OctalText(port)) + " is " +
         DecimalText(port - 0x10000) + "); to reach port " + HexText(port) + ", type " +
         DecimalText(port) + ".";
}

std::string DriverFailureMessage(const DriverError& e, Transfer transfer,
                                 std::string_view address_text) {
  // Loading and binding failures name the library. A driver that fails during the call leaves it
  // unknown whether the port was touched, and the message says so.
  switch (e.kind()) {
    case DriverError::Kind::kLibraryNotLoaded:
      return "The port driver library " + e.library() + " could not be loaded: " +
             Reason(e.reason());
    case DriverError::Kind::kFunctionMissing:
      return "The port driver library " + e.library() + " has no function " + e.function() +
             ": " + Reason(e.reason());
    case DriverError::Kind::kDriverFailed:
      return "The " + TransferName(transfer) + " of port " + HexText(e.port()) +
             " stopped: the driver failed during the " +
             (transfer.is_write ? "write; whether the port was written is unknown."
                                : "read; whether the port was read is unknown.") +
             " The driver said: " + Reason(e.reason());
    // A plain access failure leaves the switch for the shared sentence below, which is the only
    // one that adds the negative-port hint.
    case DriverError::Kind::kAccessFailed:
      break;
  }
  return "The " + TransferName(transfer) + " of port " + HexText(e.port()) + " failed: " +
         Reason(e.reason()) + NegativePortHint(address_text);
}

}  // namespace brimo::port
