// Number text: how the program reads numbers from text and writes them back.
//
// Every port address and data value lives as text in a text box. These pure
// functions read such text as a double, write numbers as decimal or "&H" hex
// text, and narrow numbers to the integer widths a port driver takes. They do
// not depend on the process locale: "." is always the decimal point.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimo::port {

// The range of a Value, a signed 32-bit integer, as Numbers.
inline constexpr double kInt32Lowest = -2147483648.0;
inline constexpr double kInt32Highest = 2147483647.0;

// A number outside the range of the integer it is being narrowed to. The
// narrowing gives no result.
class OverflowError : public std::range_error {
 public:
  OverflowError(double number, double lowest, double highest);

  double number() const noexcept { return number_; }
  double lowest() const noexcept { return lowest_; }
  double highest() const noexcept { return highest_; }

 private:
  double number_;
  double lowest_;
  double highest_;
};

// The blanks that reading a number ignores wherever they stand: blank, tab
// and line feed.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads text as a number; never fails. Blanks, tabs and line feeds are
// ignored wherever they stand. "&H" (hex) and "&O" (octal) digits up to FFFF
// are a 16-bit two's-complement number, up to FFFFFFFF a 32-bit one, and
// beyond that their plain unsigned value. Otherwise a decimal number with an
// optional sign, fraction and exponent is read. Reading stops at the first
// character that cannot continue the number; text without a digit reads as 0.
// A magnitude beyond the largest double reads as the largest double.
double NumberFromText(std::string_view text) noexcept;

// What NumberFromText reads of the text, and how far it gets.
struct NumberReading {
  double number;
  // Whether at least one digit was read: "-&H10" and "x300" hold digits,
  // but reading stops before them, and they read as 0.
  bool any_digit;
  // The offset of the first character that reading does not take, blanks
  // after the number passed: text.size() when it takes the whole text. "3F8"
  // stops at the F (1), "378h" at the h (3), "1,024" at the comma (1).
  std::size_t stop;
};
NumberReading ReadNumber(std::string_view text) noexcept;

// The digits of "&H" (radix 16) or "&O" (radix 8) text as one unsigned
// number, before NumberFromText makes a 16- or 32-bit pattern of them:
// "&HC000" has the digits C000 hex and reads as -16384. Nothing for other
// text.
struct RadixDigits {
  int radix;
  double value;
};
std::optional<RadixDigits> RadixDigitsOf(std::string_view text) noexcept;

// Decimal text: integral numbers below 10^15 in magnitude as plain integers,
// everything else with at most 15 significant digits, in plain form from
// 0.00001 up to 10^15 and in exponent form ("1E+15", "1.5E-07") beyond.
std::string DecimalText(double number);
std::string DecimalText(std::int32_t value);
std::string DecimalText(std::int16_t value);

// "&H" and the upper-case hex digits of the value's 32-bit two's-complement
// pattern, without leading zeros. A double is first narrowed with ToInt32.
std::string HexText(double number);
std::string HexText(std::int32_t value);
// "&O" and the octal digits of the value's 32-bit two's-complement pattern.
std::string OctalText(std::int32_t value);

// Rounds to the nearest integer, halves to even; OverflowError outside the
// signed 32-bit range.
std::int32_t ToInt32(double number);
// OverflowError outside 0..255 and 0..65535.
std::uint8_t ToUInt8(std::int32_t value);
std::uint16_t ToUInt16(std::int32_t value);

}  // namespace brimo::port
