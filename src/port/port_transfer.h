// Port transfers: one read or write of an I/O port, from the texts of the
// address and value boxes to the driver call and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "port/port_driver.h"
#include "port/unicode_text.h"

namespace brimo::port {

enum class TransferWidth { kByte, kWord, kDword };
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

// Reads the port that the address text names and gives the value as text in
// the display format: 0..255 for a byte, 0..65535 for a word, the signed
// 32-bit range for a double word.
std::string ReadPort(PortDriver& driver, std::string_view address_text, TransferWidth width,
                     DisplayFormat format);

// Writes the value text to the port that the address text names. The value
// converts first, whatever the width; a byte accepts -256..255 and a word
// -65536..65535, negative entries meaning entry + 256 or + 65536; a double
// word takes the 32-bit pattern of any signed 32-bit entry.
void WritePort(PortDriver& driver, std::string_view address_text, std::string_view value_text,
               TransferWidth width);

}  // namespace brimo::port
