#include "port/number_text.h"

#include <array>
#include <cfloat>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace brimo::port {
namespace {

// Walks the text as if every blank, tab and line feed had been removed, so
// that no copy of the text is made.
class BlankSkippingCursor {
 public:
  explicit BlankSkippingCursor(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()) {
    SkipBlanks();
  }

  bool AtEnd() const { return next_ == end_; }
  std::size_t OffsetIn(std::string_view text) const {
    return static_cast<std::size_t>(next_ - text.data());
  }
  char Peek() const { return AtEnd() ? '\0' : *next_; }
  void Advance() {
    ++next_;
    SkipBlanks();
  }
  bool Take(char wanted) {
    if (Peek() != wanted) return false;
    Advance();
    return true;
  }
  bool TakeEither(char upper) {
    return Take(upper) || Take(static_cast<char>(upper - 'A' + 'a'));
  }

 private:
  void SkipBlanks() {
    while (next_ != end_ && IsBlank(*next_)) ++next_;
  }

  const char* next_;
  const char* end_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

double Saturated(double magnitude) {
  return std::isinf(magnitude) ? DBL_MAX : magnitude;
}

// Digits after "&H" or "&O" as one unsigned number. It stays exact up to
// FFFFFFFF, the widest register the program passes on; beyond that it
// accumulates as a double, which saturates at the largest double.
double ReadRadixDigits(BlankSkippingCursor& cursor, int radix, bool& any_digit) {
  std::uint64_t exact = 0;
  double beyond_32_bits = 0.0;
  bool wide = false;
  for (int digit; (digit = DigitValue(cursor.Peek())) < radix; cursor.Advance()) {
    any_digit = true;
    if (wide) {
      beyond_32_bits = Saturated(beyond_32_bits * radix + digit);
      continue;
    }
    exact = exact * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (exact > 0xFFFFFFFFu) {
      wide = true;
      beyond_32_bits = static_cast<double>(exact);
    }
  }
  return wide ? beyond_32_bits : static_cast<double>(exact);
}

// Up to FFFF the digits are a 16-bit two's-complement number and up to
// FFFFFFFF a 32-bit one, as the user's hex text usually names a register of
// that width. Beyond 32 bits no integer the program passes on can hold them,
// so they keep their unsigned value and every narrowing of it fails instead
// of quietly dropping the high digits.
double AsRegisterPattern(double digits) {
  if (digits <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(digits));
  if (digits <= 0xFFFFFFFFu) return static_cast<std::int32_t>(static_cast<std::uint32_t>(digits));
  return digits;
}

// After "&": the radix that "H" or "O" names, or 0.
int TakeRadixLetter(BlankSkippingCursor& cursor) {
  if (cursor.TakeEither('H')) return 16;
  if (cursor.TakeEither('O')) return 8;
  return 0;
}

// Enough significant digits to round any decimal text correctly to a double:
// digits beyond them only matter as "something nonzero follows", which one
// extra sticky digit records.
constexpr std::size_t kMaxSignificantDigits = 800;
// Decimal exponents (of the leading digit) beyond which the result is
// certainly out of the double range or certainly rounds to zero.
constexpr long kExponentAboveRange = 310;
constexpr long kExponentBelowRange = -400;

double ReadDecimal(BlankSkippingCursor& cursor, bool& any_digit) {
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  // The number is digits * 10^scale, digits without leading zeros.
  std::array<char, kMaxSignificantDigits + 32> text;  // filled up to digit_count
  std::size_t digit_count = 0;
  long scale = 0;
  bool dropped_nonzero = false;
  auto take_digit = [&](char digit, bool after_point) {
    any_digit = true;
    if (digit_count == 0 && digit == '0') {
      if (after_point) --scale;
      return;
    }
    if (digit_count < kMaxSignificantDigits) {
      text[digit_count++] = digit;
      if (after_point) --scale;
    } else {
      dropped_nonzero |= digit != '0';
      if (!after_point) ++scale;
    }
  };
  for (; IsDigit(cursor.Peek()); cursor.Advance()) {
    take_digit(cursor.Peek(), false);
  }
  if (cursor.Take('.')) {
    for (; IsDigit(cursor.Peek()); cursor.Advance()) {
      take_digit(cursor.Peek(), true);
    }
  }
  if (!any_digit) return 0.0;

  // An exponent counts only when at least one digit follows "E" and its sign;
  // otherwise reading stops before the "E".
  if (cursor.Peek() == 'E' || cursor.Peek() == 'e') {
    BlankSkippingCursor exponent_start = cursor;
    cursor.Advance();
    bool exponent_negative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      exponent_negative = cursor.Peek() == '-';
      cursor.Advance();
    }
    if (IsDigit(cursor.Peek())) {
      long exponent = 0;
      for (; IsDigit(cursor.Peek()); cursor.Advance()) {
        exponent = std::min(exponent * 10 + (cursor.Peek() - '0'), 100000L);
      }
      scale += exponent_negative ? -exponent : exponent;
    } else {
      cursor = exponent_start;
    }
  }
  if (digit_count == 0) return 0.0;

  if (dropped_nonzero) {
    text[digit_count++] = '1';
    --scale;
  }
  const long leading_exponent = scale + static_cast<long>(digit_count) - 1;
  double magnitude;
  if (leading_exponent > kExponentAboveRange) {
    magnitude = DBL_MAX;
  } else if (leading_exponent < kExponentBelowRange) {
    magnitude = 0.0;
  } else {
    char* end = text.data() + digit_count;
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), scale).ptr;
    const auto [ptr, error] = std::from_chars(text.data(), end, magnitude);
    if (error == std::errc::result_out_of_range) magnitude = leading_exponent > 0 ? DBL_MAX : 0.0;
  }
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

template <typename Integer>
std::string IntegerText(Integer value) {
  std::array<char, 24> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

constexpr int kSignificantDigits = 15;
constexpr double kPlainIntegerLimit = 1e15;
constexpr int kSmallestPlainExponent = -5;

// Up to 15 significant digits, trailing zeros dropped; plain form when the
// leading digit's exponent lies in -5..14, exponent form otherwise.
std::string GeneralText(double number) {
  // to_chars is locale-independent; "d.dddddddddddddde+XXX".
  std::array<char, 40> scientific;
  const auto written = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                     number, std::chars_format::scientific,
                                     kSignificantDigits - 1);
  const std::string_view form(scientific.data(), written.ptr);
  if (!std::isfinite(number)) return std::string(form);

  const std::size_t e = form.find('e');
  std::string_view mantissa = form.substr(0, e);
  int exponent = 0;
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(),
                  exponent);
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  digits.reserve(kSignificantDigits);
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= kSmallestPlainExponent && exponent < kSignificantDigits) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto integral_digits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() < integral_digits) digits.append(integral_digits - digits.size(), '0');
      out.append(digits, 0, integral_digits);
      if (digits.size() > integral_digits) out += "." + digits.substr(integral_digits);
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exponent < 0 ? "E-" : "E+";
  if (std::abs(exponent) < 10) out += '0';
  out += IntegerText(std::abs(exponent));
  return out;
}

// "&" and the letter, then the digits of the value's 32-bit two's-complement
// pattern, bits_per_digit bits a digit, without leading zeros.
std::string PatternText(std::int32_t value, int bits_per_digit, char letter) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::uint32_t digit_mask = (1u << bits_per_digit) - 1;
  std::array<char, 14> text;
  char* const end = text.data() + text.size();
  char* first = end;
  auto pattern = static_cast<std::uint32_t>(value);
  do {
    *--first = kDigits[pattern & digit_mask];
    pattern >>= bits_per_digit;
  } while (pattern != 0);
  *--first = letter;
  *--first = '&';
  return std::string(first, end);
}

}  // namespace

OverflowError::OverflowError(double number, double lowest, double highest)
    : std::range_error("overflow: " + DecimalText(number) + " is outside " +
                       DecimalText(lowest) + " to " + DecimalText(highest)),
      number_(number),
      lowest_(lowest),
      highest_(highest) {}

NumberReading ReadNumber(std::string_view text) noexcept {
  BlankSkippingCursor cursor(text);
  NumberReading reading{0.0, false, 0};
  if (cursor.Take('&')) {
    const int radix = TakeRadixLetter(cursor);
    if (radix != 0) {
      reading.number = AsRegisterPattern(ReadRadixDigits(cursor, radix, reading.any_digit));
    }
  } else {
    reading.number = ReadDecimal(cursor, reading.any_digit);
  }
  reading.stop = cursor.OffsetIn(text);
  return reading;
}

double NumberFromText(std::string_view text) noexcept { return ReadNumber(text).number; }

std::optional<RadixDigits> RadixDigitsOf(std::string_view text) noexcept {
  BlankSkippingCursor cursor(text);
  if (!cursor.Take('&')) return std::nullopt;
  const int radix = TakeRadixLetter(cursor);
  if (radix == 0) return std::nullopt;
  bool any_digit = false;
  return RadixDigits{radix, ReadRadixDigits(cursor, radix, any_digit)};
}

std::string DecimalText(double number) {
  if (std::fabs(number) < kPlainIntegerLimit && number == std::trunc(number)) {
    return IntegerText(static_cast<std::int64_t>(number));
  }
  return GeneralText(number);
}

std::string DecimalText(std::int32_t value) { return IntegerText(value); }

std::string DecimalText(std::int16_t value) { return IntegerText(value); }

std::string HexText(double number) { return HexText(ToInt32(number)); }

std::string HexText(std::int32_t value) { return PatternText(value, 4, 'H'); }

std::string OctalText(std::int32_t value) { return PatternText(value, 3, 'O'); }

std::int32_t ToInt32(double number) {
  double rounded = std::floor(number);
  const double fraction = number - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  if (!(rounded >= kInt32Lowest && rounded <= kInt32Highest)) {
    throw OverflowError(number, kInt32Lowest, kInt32Highest);
  }
  return static_cast<std::int32_t>(rounded);
}

std::uint8_t ToUInt8(std::int32_t value) {
  if (value < 0 || value > 0xFF) throw OverflowError(value, 0, 0xFF);
  return static_cast<std::uint8_t>(value);
}

std::uint16_t ToUInt16(std::int32_t value) {
  if (value < 0 || value > 0xFFFF) throw OverflowError(value, 0, 0xFFFF);
  return static_cast<std::uint16_t>(value);
}

}  // namespace brimo::port
