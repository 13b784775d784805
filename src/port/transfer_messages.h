// The words in which a program tells its user why a read or a write did not
// happen: a refused entry, or a driver that could not be bound or that
// reported the access as failed. The window and brimo-io say the same
// thing in the same words; each ends a refusal with its own outcome
// ("nothing was written", "no port was accessed").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "port/port_driver.h"
#include "port/port_transfer.h"

namespace brimo::port {

// What was asked for: a read or a write of one width.
struct Transfer {
  TransferWidth width;
  bool is_write;
};

std::string_view WidthName(TransferWidth width);  // "byte", "word", "dword"
std::string TransferName(Transfer transfer);      // "byte read"

// Quoted entries and a driver's reasons are cut, so that a pasted page or a
// runaway driver cannot flood a message; what would be invisible or would
// steer the text shows as U+FFFD.
inline constexpr std::size_t kLongestQuotedText = 40;
inline constexpr std::size_t kLongestReason = 300;

std::string Quoted(std::string_view text);  // "\"&H300\""
// A reason ends the sentence it stands in; one cut short ends with "...".
std::string Reason(std::string_view reason);
std::string Range(double lowest, double highest);  // "(-256 to 255)"

// A refused entry, in one sentence that begins "The <entry name>" and ends
// with "; <outcome>." (just "." when outcome is empty).
std::string EntryOutOfRangeMessage(const EntryOutOfRange& e, std::string_view entry_name,
                                   Transfer transfer, std::string_view outcome);
std::string UnreachedDigitsMessage(const UnreachedDigitsEntry& e, std::string_view entry_name,
                                   std::string_view outcome);
// how_to_mean_zero: "type 0 or leave the box empty", for text without a digit.
std::string PartlyReadMessage(const PartlyReadEntry& e, std::string_view entry_name,
                              std::string_view how_to_mean_zero, std::string_view outcome);
std::string ForeignCharacterMessage(const ForeignCharacterEntry& e, std::string_view entry_name,
                                    std::string_view outcome);

// "&HC000" reads as -16384, so as an address it names port FFFFC000, which
// drivers refuse; the user meant port C000. Empty for other text; otherwise
// a sentence with a blank before it.
std::string NegativePortHint(std::string_view address_text);

// A failed driver call, "The byte read of port &H3FF failed: <reason>.",
// without what that left undone. address_text: what named the port, for the
// hint above.
std::string DriverFailureMessage(const DriverError& e, Transfer transfer,
                                 std::string_view address_text);

}  // namespace brimo::port
