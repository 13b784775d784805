#include "io/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "io/io_text.h"
#include "port/number_text.h"

namespace brimo::io {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (!port::IsBlank(c)) kept += c;
  }
  return kept;
}

// "&H0000BEEF" (or "&O0000177777"): &H or &O text written with more digits
// than a 16-bit number takes is meant as a 32-bit number, which is how
// brimo-io prints such double words; the rules alone would read it as
// -16657, the same as "&HBEEF". Given as the decimal number meant, or
// nothing for other text.
std::optional<std::string> PaddedRadixNumber(std::string_view text) {
  const std::string number = WithoutBlanks(text);
  if (number.size() < 3 || number[0] != '&') return std::nullopt;
  const char letter = static_cast<char>(number[1] | 0x20);
  const int radix = letter == 'h' ? 16 : letter == 'o' ? 8 : 0;
  const std::size_t sixteen_bit_digits = radix == 16 ? 4 : 6;
  const std::string_view digits = std::string_view(number).substr(2);
  if (radix == 0 || digits.size() <= sixteen_bit_digits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<int>(std::string_view("0123456789abcdef").find(
        static_cast<char>(IsDigit(c) ? c : c | 0x20)));
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0xFFFF) return std::nullopt;  // the rules read it as meant
  return std::to_string(value);
}

// What the number rules read from the word, once C's 0x and padded &H text
// are written as the rules read them; text that the rules would read other
// than it looks is refused, named as it was given.
double NumberArgument(std::string_view text, std::string_view name) {
  if (WithoutBlanks(text).empty()) throw InputError(text::EmptyArgument(name));
  std::optional<std::string> rules_text = port::FromCStyleNumber(text);
  if (!rules_text) rules_text = PaddedRadixNumber(text);
  const std::string_view reading = rules_text ? std::string_view(*rules_text) : text;
  try {
    port::RefuseMisleadingText(port::Entry::kValue, reading);
  } catch (const port::CStylePrefixEntry& e) {
    throw InputError(text::NotACStyleNumber(name, text, e.prefix()));
  } catch (const port::UnreachedDigitsEntry& e) {
    throw InputError(port::UnreachedDigitsMessage(e, name, ""));
  } catch (const port::PartlyReadEntry& e) {
    throw InputError(port::PartlyReadMessage(e, name, text::kHowToMeanZero, ""));
  } catch (const port::ForeignCharacterEntry& e) {
    throw InputError(port::ForeignCharacterMessage(e, name, ""));
  }
  return port::NumberFromText(reading);
}

// Decimal text as written, for what a double cannot hold: the sign, the
// digits without the point, and where the point stands among them once the
// exponent has moved it.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  long point = 0;
};

std::optional<DecimalNumber> DecimalText(std::string_view text) {
  const std::string number = WithoutBlanks(text);
  DecimalNumber decimal;
  std::size_t at = 0;
  if (at < number.size() && (number[at] == '-' || number[at] == '+')) {
    decimal.negative = number[at++] == '-';
  }
  for (; at < number.size() && IsDigit(number[at]); ++at) decimal.digits += number[at];
  decimal.point = static_cast<long>(decimal.digits.size());
  if (at < number.size() && number[at] == '.') {
    for (++at; at < number.size() && IsDigit(number[at]); ++at) decimal.digits += number[at];
  }
  if (decimal.digits.empty()) return std::nullopt;
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    const std::string exponent = number.substr(at + 1);
    if (exponent.empty() || exponent.size() > 6) return std::nullopt;
    char* end = nullptr;
    const long shift = std::strtol(exponent.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    decimal.point += shift;
    at = number.size();
  }
  if (at != number.size()) return std::nullopt;
  return decimal;
}

// Ports, values and masks are whole: the window rounds 2.5 to 2, brimo-io
// asks which was meant. The digits decide, not the double they read as:
// 0.99999999999999999 is no whole number, though it reads as 1.
double WholeNumber(std::string_view text, std::string_view name) {
  const double number = NumberArgument(text, name);
  // Far beyond any port or value: refused as out of range, whole or not.
  constexpr double kBeyondAnyRange = 1e15;
  if (!(std::fabs(number) < kBeyondAnyRange)) return number;
  const std::optional<DecimalNumber> decimal = DecimalText(text);
  if (!decimal) return number;  // &H, &O and C's forms are whole
  const long point = std::max(0L, decimal->point);
  const bool fraction =
      static_cast<std::size_t>(point) < decimal->digits.size() &&
      decimal->digits.find_first_not_of('0', static_cast<std::size_t>(point)) != std::string::npos;
  if (!fraction) return number;
  // The whole numbers on either side, from the digits before the point.
  double whole = 0;
  for (long i = 0; i < std::min<long>(point, static_cast<long>(decimal->digits.size())); ++i) {
    whole = whole * 10 + (decimal->digits[static_cast<std::size_t>(i)] - '0');
  }
  for (long i = static_cast<long>(decimal->digits.size()); i < point; ++i) whole *= 10;
  const double below = decimal->negative ? -whole - 1 : whole;
  throw InputError(text::NotWhole(name, text, below, below + 1));
}

struct BitsRange {
  double lowest;
  double highest;
};

// In the order of TransferWidth.
constexpr BitsRange kBitsRanges[] = {
    {-0x100, 0xFF}, {-0x10000, 0xFFFF}, {-2147483648.0, 4294967295.0}};

// Plain decimal digits, blanks passed over; nothing for anything else.
std::optional<std::uint64_t> DecimalDigits(std::string_view text) {
  const std::string digits = WithoutBlanks(text);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  if (digits.size() - first > 10) return std::uint64_t{0xFFFFFFFFFFull};  // beyond any limit
  return std::stoull(digits);
}

bool LooksLikeAPort(std::string_view text) {
  const std::string number = WithoutBlanks(text);
  if (number.size() < 2) return false;
  const char second = static_cast<char>(number[1] | 0x20);
  return (number[0] == '0' && second == 'x') || (number[0] == '&' && (second == 'h' || second == 'o'));
}

}  // namespace

bool IsWidthWord(std::string_view word) {
  return word == "-8" || word == "-16" || word == "-32";
}

std::string UsageText(std::span<const std::string_view> usages) {
  std::string text;
  for (const std::string_view usage : usages) {
    text += (text.empty() ? "" : " or ") + std::string(usage);
  }
  return text;
}

CommandWords::CommandWords(std::span<const std::string_view> words,
                           std::span<const std::string_view> usages)
    : name_(words.front()), usages_(usages) {
  literal_from_ = words.size();
  for (const std::string_view word : words.subspan(1)) {
    if (word == "--" && literal_from_ == words.size()) {
      literal_from_ = words_.size();
    } else {
      words_.push_back(word);
    }
  }
  literal_from_ = std::min(literal_from_, words_.size());
}

TransferWidth CommandWords::TakeWidth() {
  if (next_ != 0 || words_.empty() || literal_from_ == 0) return TransferWidth::kByte;
  const std::string_view first = words_.front();
  if (!IsWidthWord(first)) {
    // "-64 0x300" is a width mistyped, not a negative port.
    const bool like_a_width = first.size() > 1 && first.front() == '-' &&
                              std::all_of(first.begin() + 1, first.end(), IsDigit);
    if (like_a_width && words_.size() > 1) throw InputError(text::NotAWidth(first));
    return TransferWidth::kByte;
  }
  ++next_;
  return first == "-8" ? TransferWidth::kByte
         : first == "-16" ? TransferWidth::kWord
                          : TransferWidth::kDword;
}

// A keyword is no number, so "--" leaves keywords as they are.
bool CommandWords::NextIs(std::string_view keyword) const {
  return !AtEnd() && words_[next_] == keyword;
}

std::string_view CommandWords::Take(std::string_view what) {
  if (AtEnd()) throw UsageError(text::MissingWords(usage()));
  const std::string_view word = words_[next_];
  if (next_ < literal_from_ && IsWidthWord(word)) {
    throw UsageError(text::WidthOutOfPlace(word, name_, what));
  }
  ++next_;
  return word;
}

void CommandWords::RequireEnd() const {
  if (!AtEnd()) throw UsageError(text::ExtraWord(words_[next_], usage()));
}

std::uint16_t PortArgument(std::string_view text, bool literal) {
  const std::string number = WithoutBlanks(text);
  if (!literal && (number == "8" || number == "16" || number == "32")) {
    throw UsageError(text::PortLooksLikeAWidth(text));
  }
  const double port = WholeNumber(text, text::kPort);
  if (port < 0 || port > 0xFFFF) {
    // &H8000 to &HFFFF read as -32768 to -1, as in the window.
    const bool negative_hex = number.front() == '&' && port >= -0x8000 && port < 0;
    throw InputError(text::NotAPort(
        text, negative_hex ? text::PortTypedAs(static_cast<std::uint16_t>(port + 0x10000)) : ""));
  }
  return static_cast<std::uint16_t>(port);
}

std::uint32_t BitsArgument(std::string_view text, std::string_view name,
                           port::Transfer transfer) {
  const double number = WholeNumber(text, name);
  const BitsRange range = kBitsRanges[static_cast<int>(transfer.width)];
  if (number < range.lowest || number > range.highest) {
    const port::EntryOutOfRange refused(port::Entry::kValue, text, range.lowest, range.highest);
    throw InputError(port::EntryOutOfRangeMessage(refused, name, transfer, ""));
  }
  // A negative number stands for the same bits as its two's complement in
  // the width: -1 is FF in a byte, FFFFFFFF in a double word.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(number)) &
         port::FullMask(transfer.width);
}

std::uint32_t CountArgument(std::string_view text, std::string_view command,
                            std::uint32_t highest) {
  if (WithoutBlanks(text).empty()) throw InputError(text::EmptyArgument(text::kCount));
  const std::optional<std::uint64_t> count = DecimalDigits(text);
  if (!count && LooksLikeAPort(text)) {
    throw UsageError(text::CountLooksLikeAPort(text, command, highest));
  }
  if (!count || *count < 1 || *count > highest) {
    throw InputError(text::NotAWholeNumber(text::kCount, text, 1, highest));
  }
  return static_cast<std::uint32_t>(*count);
}

std::uint32_t WholeNumberArgument(std::string_view text, std::string_view name,
                                  std::uint32_t lowest, std::uint32_t highest) {
  if (WithoutBlanks(text).empty()) throw InputError(text::EmptyArgument(name));
  const std::optional<std::uint64_t> number = DecimalDigits(text);
  if (!number || *number < lowest || *number > highest) {
    throw InputError(text::NotAWholeNumber(name, text, lowest, highest));
  }
  return static_cast<std::uint32_t>(*number);
}

std::chrono::microseconds DurationArgument(std::string_view text) {
  // Whole units and a fraction of one, each as digits: "1.5" is 1 and "5".
  std::size_t at = 0;
  std::string whole;
  std::string fraction;
  for (; at < text.size() && IsDigit(text[at]); ++at) whole += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && IsDigit(text[at]); ++at) fraction += text[at];
  }
  const bool any_digit = !whole.empty() || !fraction.empty();
  const std::string_view unit = text.substr(at);
  const std::int64_t scale = unit == "us" ? 1 : unit == "ms" ? 1000 : unit == "s" ? 1000000 : 0;
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  fraction.erase(std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
  // Checked before any multiplication: an hour is 3,600,000,000 us, ten
  // digits, and a whole microsecond has at most six digits of a second.
  if (!any_digit || scale == 0 || whole.size() > 10 || fraction.size() > 6) {
    throw InputError(text::NotADuration(text));
  }
  std::int64_t fraction_scale = 1;
  std::int64_t fraction_value = 0;
  for (const char c : fraction) {
    fraction_scale *= 10;
    fraction_value = fraction_value * 10 + (c - '0');
  }
  const std::int64_t whole_value = whole.empty() ? 0 : std::stoll(whole);
  if (fraction_value * scale % fraction_scale != 0) throw InputError(text::NotADuration(text));
  const std::int64_t microseconds = whole_value * scale + fraction_value * scale / fraction_scale;
  if (microseconds > kLongestDuration.count()) throw InputError(text::NotADuration(text));
  return std::chrono::microseconds(microseconds);
}

}  // namespace brimo::io
