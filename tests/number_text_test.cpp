/*
 * Tests the conversions between numbers and text. NumberFromText reads the longest valid beginning
 * of a string as a double, and ReadNumber also reports where that reading stops and whether it
 * took a digit. DecimalText and HexText write numbers, and ToInt32, ToUInt8 and ToUInt16 narrow a
 * double or throw OverflowError. Parameterized suites hold the cases, and each PrintTo overload
 * lets gtest name a failing case by its text. One check reads random doubles' text back, and
 * another switches the process locale and then restores it.
 */
#include "port/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace brimo::port {
namespace {

struct TextCase {
  std::string text;
  double number;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is shown as the quoted
// input rather than as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberFromTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(NumberFromTextTest, ReadsTheLongestValidBeginning) {
  const TextCase& c = GetParam();
  EXPECT_EQ(NumberFromText(c.text), c.number) << "text: \"" << c.text << '"';
}

// A sign, digits, one point and an exponent are taken only as far as they still form a number. So
// "1.2.3" gives 1.2, "1e+" drops the unfinished exponent and gives 1, and "0x1F" stops at the x
// after the 0.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberFromTextTest,
    testing::Values(TextCase{"768", 768}, TextCase{"", 0}, TextCase{"abc", 0}, TextCase{"-", 0},
                    TextCase{"+5", 5}, TextCase{"-17", -17}, TextCase{"--5", 0},
                    TextCase{"2.5", 2.5}, TextCase{".5", 0.5}, TextCase{"-.5", -0.5},
                    TextCase{"5.", 5}, TextCase{".", 0}, TextCase{"1.2.3", 1.2},
                    TextCase{"1,5", 1}, TextCase{"768h", 768}, TextCase{"0x1F", 0},
                    TextCase{"1e3", 1000}, TextCase{"1E+3", 1000}, TextCase{"1e-3", 0.001},
                    TextCase{"1e", 1}, TextCase{"1e+", 1}, TextCase{"1e3.5", 1000},
                    TextCase{"1d2", 1}, TextCase{"-0", 0}, TextCase{"0e999999", 0},
                    TextCase{"00000768", 768}, TextCase{"0.000", 0}));

// Blanks are skipped even between digits and after the prefix, so "- 2 . 5 e 1" gives -25. The
// cases expect space, tab and line feed to be skipped, but a carriage return ends the number:
// 7\r68 gives 7.
INSTANTIATE_TEST_SUITE_P(
    BlanksAnywhere, NumberFromTextTest,
    testing::Values(TextCase{" 7 68", 768}, TextCase{"\t7\n68\t", 768},
                    TextCase{"24 and 57", 24}, TextCase{"& H 3 00", 768},
                    TextCase{"- 2 . 5 e 1", -25}, TextCase{"1 e 3", 1000},
                    TextCase{"7\r68", 7}, TextCase{"   ", 0}));

// Values up to FFFF hex are read as 16-bit two's complement and values up to FFFFFFFF as 32-bit.
// So &H8000 gives -32768, &H10000 stays 65536 and &H80000000 gives -2147483648. Leading zeros do
// not widen a value: &H0000FFFF is still -1. A prefix without a valid digit reads as 0, and only H
// and O, in either case, are prefixes.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, NumberFromTextTest,
    testing::Values(TextCase{"&H300", 768}, TextCase{"&h300", 768}, TextCase{"&HFF", 255},
                    TextCase{"&Hff", 255}, TextCase{"&H7FFF", 32767},
                    TextCase{"&H8000", -32768}, TextCase{"&HFFFF", -1},
                    TextCase{"&H0000FFFF", -1}, TextCase{"&H10000", 65536},
                    TextCase{"&H80000000", -2147483648.0}, TextCase{"&HFFFFFFFF", -1},
                    TextCase{"&H", 0}, TextCase{"&H1G", 1}, TextCase{"&HG", 0},
                    TextCase{"&H-1", 0}, TextCase{"&X5", 0}, TextCase{"&", 0},
                    TextCase{"&O777", 511}, TextCase{"&o10", 8}, TextCase{"&O177777", -1},
                    TextCase{"&O100000", -32768}, TextCase{"&O200000", 65536},
                    TextCase{"&O37777777777", -1}, TextCase{"&O8", 0},
                    TextCase{"&O", 0}));

// Beyond 32 bits hex and octal text keeps its unsigned value, so that every
// narrowing fails instead of silently dropping the high digits.
INSTANTIATE_TEST_SUITE_P(
    HexBeyond32Bits, NumberFromTextTest,
    testing::Values(TextCase{"&H100000000", 4294967296.0},
                    TextCase{"&H1FFFFFFFF", 8589934591.0},
                    TextCase{"&H100000300", 4294968064.0},
                    TextCase{"&O40000000000", 4294967296.0},
                    TextCase{"&H" + std::string(300, 'F'), DBL_MAX}));

// Decimal text too large for a double gives DBL_MAX with its sign instead of infinity. Text too
// small gives 0, however many digits its exponent has. The subnormal 1e-310 must read as the same
// double as the literal, and 2000 leading zeros count toward no limit.
INSTANTIATE_TEST_SUITE_P(
    LongAndExtreme, NumberFromTextTest,
    testing::Values(TextCase{"1" + std::string(300, '0'), 1e300},
                    TextCase{"1" + std::string(400, '0'), DBL_MAX},
                    TextCase{"-1" + std::string(400, '0'), -DBL_MAX},
                    TextCase{"1e400", DBL_MAX}, TextCase{"-1e400", -DBL_MAX},
                    TextCase{"1e99999999999999999999", DBL_MAX},
                    TextCase{"1e-400", 0}, TextCase{"1e-99999999999999999999", 0},
                    TextCase{"1e-310", 1e-310},
                    TextCase{"0." + std::string(1000, '0') + "1", 0},
                    TextCase{std::string(2000, '0') + "42", 42},
                    // 2^53 + 1 lies halfway between two doubles and rounds to
                    // even; a nonzero digit far beyond the 800th tips it up.
                    TextCase{"9007199254740993", 9007199254740992.0},
                    TextCase{"9007199254740993." + std::string(1000, '0') + "1",
                             9007199254740994.0}));

// How far reading gets: the first character it does not take, past the
// blanks behind the number, and whether it read a digit at all. Text
// without a digit reads as 0, and so does text whose digits reading never
// reaches.
struct ReadingCase {
  std::string text;
  bool any_digit;
  // This counts the blanks after the number too: " - 5 " stops at 5, its full length.
  std::size_t stop;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ReadNumberTest : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadNumberTest, SaysWhereReadingStopsAndWhetherItReadADigit) {
  const ReadingCase& c = GetParam();
  const NumberReading reading = ReadNumber(c.text);
  EXPECT_EQ(reading.any_digit, c.any_digit);
  EXPECT_EQ(reading.stop, c.stop);
  EXPECT_EQ(reading.number, NumberFromText(c.text));
}

// These texts are read to their end. Even with no digit the stop is the length, because a lone
// sign, point or prefix is still taken, as "-" and "&H" show.
INSTANTIATE_TEST_SUITE_P(
    Whole, ReadNumberTest,
    testing::Values(ReadingCase{"5", true, 1}, ReadingCase{" - 5 ", true, 5},
                    ReadingCase{"+.5", true, 3}, ReadingCase{".5e3", true, 4},
                    ReadingCase{"5.", true, 2}, ReadingCase{"&H0", true, 3},
                    ReadingCase{"& h f\t", true, 6}, ReadingCase{"&O7", true, 3},
                    ReadingCase{"1 e 3", true, 5}, ReadingCase{"", false, 0},
                    ReadingCase{"  ", false, 2}, ReadingCase{"-", false, 1},
                    ReadingCase{".", false, 1}, ReadingCase{"&H", false, 2},
                    ReadingCase{"&", false, 1}));

// A failed prefix keeps only what it took: "&HG1" stops at 2, after &H, and "&X1" at 1, after the
// &. "-&H10" stops after the sign, since a sign cannot come before a prefix. "378 h" stops at 4
// because the blank after 378 is taken.
INSTANTIATE_TEST_SUITE_P(
    InPart, ReadNumberTest,
    testing::Values(ReadingCase{"3F8", true, 1}, ReadingCase{"378h", true, 3},
                    ReadingCase{"378 h", true, 4}, ReadingCase{"1,024", true, 1},
                    ReadingCase{"1e", true, 1}, ReadingCase{"1e+", true, 1},
                    ReadingCase{"1.2.3", true, 3}, ReadingCase{"&H1G", true, 3},
                    ReadingCase{"12abc", true, 2}, ReadingCase{"&H#))", false, 2},
                    ReadingCase{"-&H10", false, 1}, ReadingCase{"&HG1", false, 2},
                    ReadingCase{"&O8", false, 2}, ReadingCase{"&X1", false, 1},
                    ReadingCase{"x300", false, 0}, ReadingCase{"--5", false, 1},
                    ReadingCase{"e5", false, 0}, ReadingCase{"FF", false, 0}));

struct DecimalCase {
  double number;
  std::string text;
};

void PrintTo(const DecimalCase& c, std::ostream* os) { *os << c.text; }

class DecimalTextTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, WritesFifteenSignificantDigits) {
  EXPECT_EQ(DecimalText(GetParam().number), GetParam().text);
}

// Numbers are rounded to fifteen significant digits, so 0.1 + 0.2 writes as 0.3. Exponent form
// begins at 1E+15, and 999999999999999.9 rounds up into it. Small numbers take exponent form too:
// 1.25e-5 is still written in full, but 1.5e-7 writes as 1.5E-07, with at least two exponent
// digits. Negative zero writes as 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DecimalTextTest,
    testing::Values(DecimalCase{768, "768"}, DecimalCase{-1, "-1"}, DecimalCase{0, "0"},
                    DecimalCase{-0.0, "0"}, DecimalCase{2.5, "2.5"}, DecimalCase{-2.5, "-2.5"},
                    DecimalCase{0.1, "0.1"}, DecimalCase{0.1 + 0.2, "0.3"},
                    DecimalCase{1.0 / 3, "0.333333333333333"},
                    DecimalCase{-2.0 / 3, "-0.666666666666667"},
                    DecimalCase{4294967295.0, "4294967295"},
                    DecimalCase{-2147483648.0, "-2147483648"},
                    DecimalCase{999999999999999.0, "999999999999999"},
                    DecimalCase{999999999999999.9, "1E+15"}, DecimalCase{1e15, "1E+15"},
                    DecimalCase{-1e15, "-1E+15"},
                    DecimalCase{123456789012345678.0, "1.23456789012346E+17"},
                    DecimalCase{1e-5, "0.00001"}, DecimalCase{1.25e-5, "0.0000125"},
                    DecimalCase{1.5e-7, "1.5E-07"}, DecimalCase{1e-300, "1E-300"},
                    DecimalCase{DBL_MAX, "1.79769313486232E+308"}));

TEST(DecimalText, WritesIntegers) {
  EXPECT_EQ(DecimalText(std::int32_t{768}), "768");
  EXPECT_EQ(DecimalText(std::int32_t{-1}), "-1");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(DecimalText(std::int16_t{0}), "0");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int16_t>::min()), "-32768");
}

// The Dec conversion is applied to whatever a box holds, so its output read
// back must give the same text again.
TEST(DecimalText, ReadsBackToItself) {
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 20000; ++i) {
    double number;
    // Random 64-bit patterns copied into a double can reach subnormals and extreme exponents,
    // which random decimal values would rarely hit.
    const std::uint64_t bits = random();
    std::memcpy(&number, &bits, sizeof number);
    if (!std::isfinite(number)) continue;
    const std::string once = DecimalText(number);
    // Fifteen digits may lose precision once, but a second write of the read-back value must give
    // the same text. The raw bits are printed in hex so a failing value can be rebuilt.
    EXPECT_EQ(DecimalText(NumberFromText(once)), once) << "bits " << std::hex << bits;
  }
}

struct HexCase {
  double number;
  std::string text;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.text; }

class HexTextTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexTextTest, WritesTheTwosComplementPattern) {
  EXPECT_EQ(HexText(GetParam().number), GetParam().text);
  // The integer overload is also checked for each whole number. So 2.5 and 3.5, which round half
  // to even to 2 and 4, are tested through the double overload only.
  if (GetParam().number == std::trunc(GetParam().number)) {
    EXPECT_EQ(HexText(static_cast<std::int32_t>(GetParam().number)), GetParam().text);
  }
}

// Negative values write as their 32-bit two's complement pattern, -32768 as &HFFFF8000, with no
// leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Numbers, HexTextTest,
    testing::Values(HexCase{768, "&H300"}, HexCase{65535, "&HFFFF"}, HexCase{255, "&HFF"},
                    HexCase{0, "&H0"}, HexCase{-1, "&HFFFFFFFF"}, HexCase{-32768, "&HFFFF8000"},
                    HexCase{2.5, "&H2"}, HexCase{3.5, "&H4"},
                    HexCase{2147483647, "&H7FFFFFFF"}, HexCase{-2147483648.0, "&H80000000"},
                    HexCase{3054, "&HBEE"}));

// The double is rounded before the range check. So 2147483647.5 fails: half to even takes it to
// 2147483648. 4294967295 fails as well, though its bit pattern would fit 32 bits.
TEST(HexText, FailsOutsideTheSigned32BitRange) {
  EXPECT_THROW(HexText(4294967295.0), OverflowError);
  EXPECT_THROW(HexText(2147483647.5), OverflowError);
  EXPECT_THROW(HexText(-2147483649.0), OverflowError);
}

// Reading &HFFFF gives -1, not 65535, so writing it in hex gives the eight digits of -1 rather
// than the four that were read.
TEST(HexText, OfTheNumberReadFromShortHexIsThe32BitPattern) {
  const double minus_one = NumberFromText("&HFFFF");
  EXPECT_EQ(DecimalText(minus_one), "-1");
  EXPECT_EQ(HexText(minus_one), "&HFFFFFFFF");
}

struct NarrowCase {
  double number;
  // Holds no value when ToInt32 must throw OverflowError instead of returning.
  std::optional<std::int32_t> result;  // nullopt: overflow
};

void PrintTo(const NarrowCase& c, std::ostream* os) { *os << DecimalText(c.number); }

class ToInt32Test : public testing::TestWithParam<NarrowCase> {};

TEST_P(ToInt32Test, RoundsHalfToEvenWithinRange) {
  const NarrowCase& c = GetParam();
  if (c.result) {
    EXPECT_EQ(ToInt32(c.number), *c.result);
  } else {
    EXPECT_THROW(ToInt32(c.number), OverflowError);
  }
}

// Halves round to the even neighbour, so -0.5 gives 0 and -2.5 gives -2. 0.49999999999999994, the
// largest double below 0.5, must give 0; adding 0.5 and truncating would give 1. At the low end,
// -2147483648.5 rounds to the even -2147483648 and fits, while -2147483648.6 rounds past it and
// fails.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ToInt32Test,
    testing::Values(NarrowCase{2.5, 2}, NarrowCase{3.5, 4}, NarrowCase{-2.5, -2},
                    NarrowCase{-3.5, -4}, NarrowCase{0.5, 0}, NarrowCase{-0.5, 0},
                    NarrowCase{1.5, 2}, NarrowCase{2.6, 3}, NarrowCase{-2.6, -3},
                    NarrowCase{0.49999999999999994, 0},
                    NarrowCase{2147483647.4, 2147483647},
                    NarrowCase{2147483647.5, std::nullopt},
                    NarrowCase{2147483648.0, std::nullopt},
                    NarrowCase{-2147483648.5, -2147483647 - 1},
                    NarrowCase{-2147483648.6, std::nullopt},
                    NarrowCase{-2147483649.0, std::nullopt}, NarrowCase{DBL_MAX, std::nullopt},
                    NarrowCase{std::numeric_limits<double>::infinity(), std::nullopt},
                    NarrowCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt}));

// Each unsigned narrowing accepts exactly its type's range, and -1 fails instead of wrapping.
TEST(Narrowing, ToUnsignedChecksTheRange) {
  EXPECT_EQ(ToUInt8(255), 255);
  EXPECT_EQ(ToUInt8(0), 0);
  EXPECT_THROW(ToUInt8(256), OverflowError);
  EXPECT_THROW(ToUInt8(-1), OverflowError);
  EXPECT_EQ(ToUInt16(65535), 65535);
  EXPECT_EQ(ToUInt16(0), 0);
  EXPECT_THROW(ToUInt16(65536), OverflowError);
  EXPECT_THROW(ToUInt16(-1), OverflowError);
}

TEST(Narrowing, OverflowNamesTheNumberAndTheRange) {
  try {
    ToUInt8(256);
    FAIL() << "no overflow";
  } catch (const OverflowError& e) {
    EXPECT_EQ(e.number(), 256);
    EXPECT_EQ(e.lowest(), 0);
    EXPECT_EQ(e.highest(), 255);
    EXPECT_STREQ(e.what(), "overflow: 256 is outside 0 to 255");
  }
}

// The process locale must not change how numbers read or write: a German
// locale uses "," as its decimal separator.
TEST(NumberText, IgnoresTheProcessLocale) {
  // The name is copied into a std::string because the pointer setlocale returns may be overwritten
  // by the next setlocale call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
#if defined(_WIN32)
  const char* german = "German_Germany.1252";
#else
  const char* german = "de_DE.UTF-8";
#endif
  ASSERT_NE(std::setlocale(LC_ALL, german), nullptr)
      << "the locale " << german << " is missing; the build makes it (tests/CMakeLists.txt)";
  EXPECT_EQ(NumberFromText("2.5"), 2.5);
  // Under this locale the C library's own reading would take the comma as a decimal point. Here
  // "2,5" must still stop at the comma and give 2.
  EXPECT_EQ(NumberFromText("2,5"), 2);
  EXPECT_EQ(DecimalText(2.5), "2.5");
  EXPECT_EQ(DecimalText(1.5e-7), "1.5E-07");
  // A seven-digit integer checks that no thousands separator is written.
  EXPECT_EQ(DecimalText(1234567.0), "1234567");
  // The previous locale is restored so the later tests in this process run under it again.
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace brimo::port
