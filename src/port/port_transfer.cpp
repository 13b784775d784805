#include "port/port_transfer.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "port/number_text.h"

namespace brimo::port {
namespace {

struct ValueRange {
  double lowest;
  double highest;
};

constexpr ValueRange kInt32Range{kInt32Lowest, kInt32Highest};

// What a write of each width accepts, and how an entry becomes the bits it
// writes: a negative byte or word entry stands for the same bits as
// entry + 256 or + 65536; a double word entry is written as its 32-bit
// pattern. In the order of TransferWidth.
struct WriteRule {
  ValueRange accepted;
  std::int32_t added_to_negative_entries;
  std::uint32_t (*bits)(std::int32_t unsigned_entry);  // OverflowError when too wide
};

constexpr WriteRule kWriteRules[] = {
    {{-0x100, 0xFF}, 0x100, [](std::int32_t entry) -> std::uint32_t { return ToUInt8(entry); }},
    {{-0x10000, 0xFFFF}, 0x10000,
     [](std::int32_t entry) -> std::uint32_t { return ToUInt16(entry); }},
    {kInt32Range, 0, [](std::int32_t entry) { return static_cast<std::uint32_t>(entry); }},
};

// Runs one narrowing step; its overflow becomes a failure that names the
// entry and the range of entries the whole transfer accepts.
template <typename Narrowing>
auto NarrowEntry(Entry entry, std::string_view text, ValueRange accepted, Narrowing narrowing) {
  try {
    return narrowing();
  } catch (const OverflowError&) {
    throw EntryOutOfRange(entry, text, accepted.lowest, accepted.highest);
  }
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

bool IsBlankText(std::string_view text) { return SkipBlanks(text, 0) == text.size(); }

// 0..15 for a hex digit in either case, 16 for anything else.
std::size_t DigitValue(char c) {
  const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t digit = std::string_view("0123456789ABCDEF").find(upper);
  return digit == std::string_view::npos ? 16 : digit;
}

// The number that digits of a radix were meant to be, written so that the
// number rules read it as that number: "&H300" for hex 300, "&O17" for
// octal 17, "5" for binary 101; but "49152" for hex C000, as "&HC000" reads
// as -16384, and "-16" for a negative hex 10, as a sign before "&H" ends the
// number. Reading stops at the first character that is no digit of the
// radix. Nothing for a number wider than 32 bits, which no port access
// takes, or for no digit at all.
std::string MeantNumber(bool negative, int radix, std::string_view digits_text) {
  std::string digits;  // upper case, without leading zeros
  bool any_digit = false;
  std::uint64_t value = 0;
  for (const char c : digits_text) {
    if (IsBlank(c)) continue;
    const std::size_t digit = DigitValue(c);
    if (digit >= static_cast<std::size_t>(radix)) break;
    any_digit = true;
    if (digits.empty() && digit == 0) continue;
    digits += "0123456789ABCDEF"[digit];
    value = value * static_cast<unsigned>(radix) + digit;
    if (value > 0xFFFFFFFFu) return "";
  }
  if (!any_digit) return "";
  if (digits.empty()) digits = "0";
  const auto number = static_cast<double>(value);
  if (negative) return DecimalText(-number);
  if (radix == 2 || (value >= 0x8000 && value <= 0xFFFF)) return DecimalText(number);
  return (radix == 16 ? "&H" : "&O") + digits;
}

// "0x300", " 0 X 1F", "-0x10", "00x5", "0o17", "0b101": zeros and a letter
// that names a radix, once blanks and a sign are passed.
struct CStyleNumber {
  bool negative;
  char prefix;  // 'x', 'o' or 'b'
  int radix;
  std::string_view after_prefix;
};

std::optional<CStyleNumber> CStyleNumberIn(std::string_view text) {
  std::size_t i = SkipBlanks(text, 0);
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) i = SkipBlanks(text, i + 1);
  if (i == text.size() || text[i] != '0') return std::nullopt;
  while (i < text.size() && text[i] == '0') i = SkipBlanks(text, i + 1);
  if (i == text.size()) return std::nullopt;
  const char prefix = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  const int radix = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 0;
  if (radix == 0) return std::nullopt;
  return CStyleNumber{negative, prefix, radix, text.substr(i + 1)};
}

// Decimal digits anywhere, or hex digits after "&H" and maybe a sign:
// "-&HFF" and "&H-AB" hold numbers too.
bool HoldsDigits(std::string_view text) {
  if (text.find_first_of("0123456789") != std::string_view::npos) return true;
  for (std::size_t at = text.find('&'); at != std::string_view::npos;
       at = text.find('&', at + 1)) {
    std::size_t i = SkipBlanks(text, at + 1);
    if (i == text.size() || (text[i] != 'H' && text[i] != 'h')) continue;
    i = SkipBlanks(text, i + 1);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i = SkipBlanks(text, i + 1);
    if (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

bool AllDigits(std::string_view text, bool (*is_digit)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Digits grouped in threes by commas, as "1,024" or "-12,345,678.5".
bool IsGroupedByCommas(std::string_view number) {
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
    number.remove_prefix(1);
  }
  number = number.substr(0, number.find('.'));
  const std::size_t first_comma = number.find(',');
  if (first_comma == std::string_view::npos || first_comma > 3 ||
      !AllDigits(number.substr(0, first_comma), IsDecimalDigit)) {
    return false;
  }
  for (std::size_t comma = first_comma; comma < number.size(); comma += 4) {
    if (number[comma] != ',' || !AllDigits(number.substr(comma + 1, 3), IsDecimalDigit) ||
        number.substr(comma + 1, 3).size() != 3) {
      return false;
    }
  }
  return (number.size() - first_comma) % 4 == 0;
}

// What text that reads only in part plainly shows, as the number rules
// would read it: hex digits with a letter among them or an h behind them
// ("3F8", "FF", "378h") are hex; digits grouped by commas ("1,024") are the
// digits alone; one comma between digits ("1,5") is a decimal point.
std::string MeantByPartlyRead(std::string_view text) {
  std::string number;
  for (const char c : text) {
    if (!IsBlank(c)) number += c;
  }
  std::string_view digits = number;
  const bool marked_hex = !digits.empty() && (digits.back() == 'h' || digits.back() == 'H');
  if (marked_hex) digits.remove_suffix(1);
  if (AllDigits(digits, IsHexDigit) &&
      (marked_hex || !AllDigits(digits, IsDecimalDigit))) {
    return MeantNumber(false, 16, digits);
  }
  if (IsGroupedByCommas(number)) {
    number.erase(std::remove(number.begin(), number.end(), ','), number.end());
    return number;
  }
  const std::string_view shown = number;
  const std::size_t sign = shown.front() == '-' || shown.front() == '+' ? 1 : 0;
  const std::size_t comma = shown.find(',');
  if (comma != std::string_view::npos &&
      AllDigits(shown.substr(sign, comma - sign), IsDecimalDigit) &&
      AllDigits(shown.substr(comma + 1), IsDecimalDigit)) {
    number[comma] = '.';
    return number;
  }
  return "";
}

std::string EntryName(Entry entry) { return entry == Entry::kAddress ? "address" : "value"; }

}  // namespace

// Read and Write take only text that the number rules read whole and the
// way it looks. The Hex and Dec conversions keep the rules: they show what
// they read.
void RefuseMisleadingText(Entry entry, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || IsBlank(text[i])) continue;
    // Everything before it is ASCII: one byte, one character.
    throw ForeignCharacterEntry(entry, text, FirstCharacter(text.substr(i)), i + 1);
  }
  if (const auto c_style = CStyleNumberIn(text)) {
    throw CStylePrefixEntry(entry, text, c_style->prefix,
                            MeantNumber(c_style->negative, c_style->radix,
                                        c_style->after_prefix));
  }
  const NumberReading reading = ReadNumber(text);
  const bool read_whole = reading.stop == text.size();
  if (read_whole && (reading.any_digit || IsBlankText(text))) return;
  // "C000" names its number plainly, which says more than that reading
  // never reaches its digits.
  std::string meant = MeantByPartlyRead(text);
  if (!reading.any_digit && HoldsDigits(text) && meant.empty()) {
    throw UnreachedDigitsEntry(entry, text);
  }
  throw PartlyReadEntry(entry, text, read_whole ? 0 : reading.stop + 1, reading.number,
                        std::move(meant));
}

int Bytes(TransferWidth width) {
  return width == TransferWidth::kByte ? 1 : width == TransferWidth::kWord ? 2 : 4;
}

int Bits(TransferWidth width) { return 8 * Bytes(width); }

std::uint32_t FullMask(TransferWidth width) {
  return width == TransferWidth::kDword ? 0xFFFFFFFFu : (1u << Bits(width)) - 1;
}

bool FitsInIoSpace(std::uint32_t port, int bytes, std::uint32_t count) {
  return count > 0 && port <= 0xFFFF &&
         std::uint64_t{port} + std::uint64_t{count} * static_cast<std::uint64_t>(bytes) - 1 <=
             0xFFFF;
}

EntryOutOfRange::EntryOutOfRange(Entry entry, std::string_view text, double lowest,
                                 double highest)
    : std::range_error(EntryName(entry) + " \"" + std::string(text) + "\" is outside " +
                       DecimalText(lowest) + " to " + DecimalText(highest)),
      entry_(entry),
      text_(text),
      lowest_(lowest),
      highest_(highest) {}

CStylePrefixEntry::CStylePrefixEntry(Entry entry, std::string_view text, char prefix,
                                     std::string suggestion)
    : std::invalid_argument(EntryName(entry) + " \"" + std::string(text) +
                            "\" is written with 0" + prefix),
      entry_(entry),
      text_(text),
      prefix_(prefix),
      suggestion_(std::move(suggestion)) {}

UnreachedDigitsEntry::UnreachedDigitsEntry(Entry entry, std::string_view text)
    : std::invalid_argument(EntryName(entry) + " \"" + std::string(text) +
                            "\" holds digits that reading never reaches"),
      entry_(entry),
      text_(text) {}

ForeignCharacterEntry::ForeignCharacterEntry(Entry entry, std::string_view text,
                                             Utf8Character character, std::size_t position)
    : std::invalid_argument(EntryName(entry) + " holds " + CharacterDescription(character)),
      entry_(entry),
      text_(text),
      character_(character),
      position_(position) {}

PartlyReadEntry::PartlyReadEntry(Entry entry, std::string_view text, std::size_t position,
                                 double read_as, std::string suggestion)
    : std::invalid_argument(EntryName(entry) + " \"" + std::string(text) +
                            "\" does not read whole as a number"),
      entry_(entry),
      text_(text),
      position_(position),
      read_as_(read_as),
      suggestion_(std::move(suggestion)) {}

std::int32_t PortFromText(std::string_view address_text) {
  RefuseMisleadingText(Entry::kAddress, address_text);
  return NarrowEntry(Entry::kAddress, address_text, kInt32Range,
                     [&] { return ToInt32(NumberFromText(address_text)); });
}

// The value converts wholly: a failure names the range of entries that this
// width accepts, even where the 32-bit conversion is the step that fails.
std::uint32_t WriteBitsFromText(std::string_view value_text, TransferWidth width) {
  const WriteRule& rule = kWriteRules[static_cast<int>(width)];
  RefuseMisleadingText(Entry::kValue, value_text);
  return NarrowEntry(Entry::kValue, value_text, rule.accepted, [&] {
    const std::int32_t entry = ToInt32(NumberFromText(value_text));
    return rule.bits(entry < 0 ? entry + rule.added_to_negative_entries : entry);
  });
}

std::int32_t ReadValue(PortDriver& driver, std::int32_t port, TransferWidth width) {
  switch (width) {
    case TransferWidth::kByte: return driver.ReadPortUchar(port);
    case TransferWidth::kWord: return driver.ReadPortUshort(port);
    case TransferWidth::kDword: break;
  }
  return static_cast<std::int32_t>(driver.ReadPortUlong(port));
}

void WriteBits(PortDriver& driver, std::int32_t port, TransferWidth width, std::uint32_t bits) {
  switch (width) {
    case TransferWidth::kByte:
      return driver.WritePortUchar(port, static_cast<std::uint8_t>(bits));
    case TransferWidth::kWord:
      return driver.WritePortUshort(port, static_cast<std::uint16_t>(bits));
    case TransferWidth::kDword:
      return driver.WritePortUlong(port, bits);
  }
}

std::string ValueText(std::int32_t value, DisplayFormat format) {
  return format == DisplayFormat::kDec ? DecimalText(value) : HexText(value);
}

std::optional<std::string> FromCStyleNumber(std::string_view text) {
  const auto c_style = CStyleNumberIn(text);
  if (!c_style) return std::nullopt;
  for (const char c : c_style->after_prefix) {
    if (!IsBlank(c) && DigitValue(c) >= static_cast<std::size_t>(c_style->radix)) {
      return std::nullopt;
    }
  }
  std::string meant = MeantNumber(c_style->negative, c_style->radix, c_style->after_prefix);
  if (meant.empty()) return std::nullopt;
  return meant;
}

std::string ReadPort(PortDriver& driver, std::string_view address_text, TransferWidth width,
                     DisplayFormat format) {
  return ValueText(ReadValue(driver, PortFromText(address_text), width), format);
}

// The value converts first, whatever the width; then the address.
void WritePort(PortDriver& driver, std::string_view address_text, std::string_view value_text,
               TransferWidth width) {
  const std::uint32_t bits = WriteBitsFromText(value_text, width);
  WriteBits(driver, PortFromText(address_text), width, bits);
}

}  // namespace brimo::port
