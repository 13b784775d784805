// Port transfers: one read or write of an I/O port, from the texts of the
// address and value boxes to the driver call and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "port/port_driver.h"
#include "port/unicode_text.h"

namespace brimo::port {

enum class TransferWidth { kByte, kWord, kDword };

int Bytes(TransferWidth width);               // 1, 2, 4
int Bits(TransferWidth width);                // 8, 16, 32
std::uint32_t FullMask(TransferWidth width);  // FF, FFFF, FFFFFFFF
// Whether count accesses of bytes each, at consecutive ports from port,
// end at or before port FFFF, the last of the I/O space.
bool FitsInIoSpace(std::uint32_t port, int bytes, std::uint32_t count);
enum class DisplayFormat { kDec, kHex };
enum class Entry { kAddress, kValue };

// An entry whose number does not fit what the transfer needs, with the range
// of entries the transfer accepts. Nothing reached the driver.
class EntryOutOfRange : public std::range_error {
 public:
  EntryOutOfRange(Entry entry, std::string_view text, double lowest, double highest);

  Entry entry() const noexcept { return entry_; }
  const std::string& text() const noexcept { return text_; }
  double lowest() const noexcept { return lowest_; }
  double highest() const noexcept { return highest_; }

 private:
  Entry entry_;
  std::string text_;
  double lowest_;
  double highest_;
};

// An entry written with a prefix of C and its kin, "0x" (hex), "0o" (octal)
// or "0b" (binary), which the number rules read as 0: "0x300" would
// silently mean port 0. Nothing reached the driver.
class CStylePrefixEntry : public std::invalid_argument {
 public:
  CStylePrefixEntry(Entry entry, std::string_view text, char prefix, std::string suggestion);

  Entry entry() const noexcept { return entry_; }
  const std::string& text() const noexcept { return text_; }
  char prefix() const noexcept { return prefix_; }  // 'x', 'o' or 'b'
  // The same number, as the number rules read it: "&H300" for 0x300, "&O17"
  // for 0o17, "5" for 0b101, or the decimal number where the "&H" or "&O"
  // text would read as a negative number ("49152" for 0xC000). Empty when no
  // digit follows the prefix, or more than 32 bits' worth.
  const std::string& suggestion() const noexcept { return suggestion_; }

 private:
  Entry entry_;
  std::string text_;
  char prefix_;
  std::string suggestion_;
};

// An entry holding digits that the number rules never reach, as reading
// stops before them: "-&H10" and "-&HFF" (a sign ends the number before
// "&H"), "&H-5", "x300". It would silently read as 0. Nothing reached the
// driver.
class UnreachedDigitsEntry : public std::invalid_argument {
 public:
  UnreachedDigitsEntry(Entry entry, std::string_view text);

  Entry entry() const noexcept { return entry_; }
  const std::string& text() const noexcept { return text_; }

 private:
  Entry entry_;
  std::string text_;
};

// An entry that the number rules read only in part: reading stops before
// its end and the rest would be dropped without a word ("3F8" reads as 3,
// "378h" as 378, "1,024" as 1, "&H#))" as 0), or it holds no digit at all
// ("&H", "-", "abc"), which reads as 0. Only empty or blank text means 0.
// Nothing reached the driver.
class PartlyReadEntry : public std::invalid_argument {
 public:
  PartlyReadEntry(Entry entry, std::string_view text, std::size_t position, double read_as,
                  std::string suggestion);

  Entry entry() const noexcept { return entry_; }
  const std::string& text() const noexcept { return text_; }
  // The character where reading stops, in characters from 1; 0 when reading
  // takes the whole text but finds no digit in it.
  std::size_t position() const noexcept { return position_; }
  double read_as() const noexcept { return read_as_; }
  // What to type for the number the text plainly shows: "&H3F8" for "3F8"
  // and "378h", "1024" for "1,024", "1.5" for "1,5", or the decimal number
  // where the "&H" text would read as negative ("49152" for "C000"). Empty
  // when the text shows no number plainly.
  const std::string& suggestion() const noexcept { return suggestion_; }

 private:
  Entry entry_;
  std::string text_;
  std::size_t position_;
  double read_as_;
  std::string suggestion_;
};

// An entry holding a character outside printable ASCII other than tab and
// line feed: a pasted zero-width space or no-break space, a carriage return,
// full-width digits. The number rules would stop reading there, most often
// at 0, while the box shows a number. Nothing reached the driver.
class ForeignCharacterEntry : public std::invalid_argument {
 public:
  ForeignCharacterEntry(Entry entry, std::string_view text, Utf8Character character,
                        std::size_t position);

  Entry entry() const noexcept { return entry_; }
  const std::string& text() const noexcept { return text_; }
  const Utf8Character& character() const noexcept { return character_; }
  std::size_t position() const noexcept { return position_; }  // in characters, from 1

 private:
  Entry entry_;
  std::string text_;
  Utf8Character character_;
  std::size_t position_;
};

// The steps of a read and a write, for programs that check every entry
// before they make any access. Each entry must read whole by the number
// rules, and must not read other than it looks; otherwise the entry
// failures above.

// Refuses text that the number rules would read other than it looks, or
// only in part, with the entry failures above. Empty or blank text passes:
// it reads as 0.
void RefuseMisleadingText(Entry entry, std::string_view text);

// The port number that address text names. It goes to the driver
// unchanged: it is not tested against the I/O space, and a negative number
// passes as its 32-bit pattern.
std::int32_t PortFromText(std::string_view address_text);

// The bits that a write of the width sends for the value text: a byte takes
// -256..255 and a word -65536..65535, negative entries meaning entry + 256
// or + 65536; a double word takes the 32-bit pattern of any signed 32-bit
// entry. EntryOutOfRange names the range of entries the width accepts.
std::uint32_t WriteBitsFromText(std::string_view value_text, TransferWidth width);

// One driver call of the width. A read's result is widened to a Value:
// 0..255 for a byte, 0..65535 for a word, the signed 32-bit range for a
// double word.
std::int32_t ReadValue(PortDriver& driver, std::int32_t port, TransferWidth width);
void WriteBits(PortDriver& driver, std::int32_t port, TransferWidth width, std::uint32_t bits);

// A value as text in the display format: "255" or "&HFF".
std::string ValueText(std::int32_t value, DisplayFormat format);

// Text written as C and shells write numbers, "0x300" (also "0o17",
// "0b101", with a sign and blanks before them), as text that the number
// rules read as the same number: "&H300", "49152" for "0xC000" (as "&HC000"
// reads as -16384), "-16" for "-0x10". Nothing when the text has no such
// prefix, when anything but digits of its radix and blanks follows it, or
// when the number needs more than 32 bits.
std::optional<std::string> FromCStyleNumber(std::string_view text);

// Reads the port that the address text names and gives the value as text in
// the display format.
std::string ReadPort(PortDriver& driver, std::string_view address_text, TransferWidth width,
                     DisplayFormat format);

// Writes the value text to the port that the address text names. The value
// converts first, whatever the width.
void WritePort(PortDriver& driver, std::string_view address_text, std::string_view value_text,
               TransferWidth width);

}  // namespace brimo::port
