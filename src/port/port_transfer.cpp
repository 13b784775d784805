#include "port/port_transfer.h"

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

// The number that "0x", "0o" or "0b" text was meant to be, written so that
// the number rules read it as that number: "&H300" for 0x300, "&O17" for
// 0o17, "5" for 0b101; but "49152" for 0xC000, as "&HC000" reads as -16384,
// and "-16" for -0x10, as a sign before "&H" ends the number. Nothing for a
// number wider than 32 bits, which no port access takes.
std::string MeantNumber(bool negative, int radix, std::string_view after_prefix) {
  std::string digits;  // upper case, without leading zeros
  bool any_digit = false;
  std::uint64_t value = 0;
  for (const char c : after_prefix) {
    if (IsBlank(c)) continue;
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t digit = std::string_view("0123456789ABCDEF").find(upper);
    if (digit >= static_cast<std::size_t>(radix)) break;
    any_digit = true;
    if (digits.empty() && digit == 0) continue;
    digits += upper;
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
void RefuseCStylePrefix(Entry entry, std::string_view text) {
  std::size_t i = SkipBlanks(text, 0);
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) i = SkipBlanks(text, i + 1);
  if (i == text.size() || text[i] != '0') return;
  while (i < text.size() && text[i] == '0') i = SkipBlanks(text, i + 1);
  if (i == text.size()) return;
  const char prefix = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  const int radix = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 0;
  if (radix == 0) return;
  throw CStylePrefixEntry(entry, text, prefix, MeantNumber(negative, radix, text.substr(i + 1)));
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

// Read and Write take only text that the number rules read the way it looks.
// The Hex and Dec conversions keep the rules: they show what they read.
void RefuseMisleadingText(Entry entry, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || IsBlank(text[i])) continue;
    // Everything before it is ASCII: one byte, one character.
    throw ForeignCharacterEntry(entry, text, FirstCharacter(text.substr(i)), i + 1);
  }
  RefuseCStylePrefix(entry, text);
  if (!ReadsADigit(text) && HoldsDigits(text)) throw UnreachedDigitsEntry(entry, text);
}

// The port number goes to the driver unchanged: it is not tested against
// the I/O space, and a negative number passes as its 32-bit pattern.
std::int32_t PortNumber(std::string_view address_text) {
  RefuseMisleadingText(Entry::kAddress, address_text);
  return NarrowEntry(Entry::kAddress, address_text, kInt32Range,
                     [&] { return ToInt32(NumberFromText(address_text)); });
}

std::string EntryName(Entry entry) { return entry == Entry::kAddress ? "address" : "value"; }

}  // namespace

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

std::string ReadPort(PortDriver& driver, std::string_view address_text, TransferWidth width,
                     DisplayFormat format) {
  const std::int32_t port = PortNumber(address_text);
  std::int32_t value = 0;
  switch (width) {
    case TransferWidth::kByte:
      value = driver.ReadPortUchar(port);
      break;
    case TransferWidth::kWord:
      value = driver.ReadPortUshort(port);
      break;
    case TransferWidth::kDword:
      value = static_cast<std::int32_t>(driver.ReadPortUlong(port));
      break;
  }
  return format == DisplayFormat::kDec ? DecimalText(value) : HexText(value);
}

// The value converts first, whatever the width, and wholly: a failure names
// the range of entries that this width accepts. Then the address.
void WritePort(PortDriver& driver, std::string_view address_text, std::string_view value_text,
               TransferWidth width) {
  const WriteRule& rule = kWriteRules[static_cast<int>(width)];
  RefuseMisleadingText(Entry::kValue, value_text);
  const std::uint32_t bits = NarrowEntry(Entry::kValue, value_text, rule.accepted, [&] {
    const std::int32_t entry = ToInt32(NumberFromText(value_text));
    return rule.bits(entry < 0 ? entry + rule.added_to_negative_entries : entry);
  });
  const std::int32_t port = PortNumber(address_text);
  switch (width) {
    case TransferWidth::kByte:
      return driver.WritePortUchar(port, static_cast<std::uint8_t>(bits));
    case TransferWidth::kWord:
      return driver.WritePortUshort(port, static_cast<std::uint16_t>(bits));
    case TransferWidth::kDword:
      return driver.WritePortUlong(port, bits);
  }
}

}  // namespace brimo::port
