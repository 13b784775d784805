#include "port/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brimo::port {
namespace {

struct DecodeCase {
  std::string text;
  Utf8Character first;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  for (const char byte : c.text) *os << std::hex << (static_cast<unsigned>(byte) & 0xFF) << ' ';
}

class FirstCharacterTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(FirstCharacterTest, TakesOnlyWellFormedSequences) {
  const Utf8Character got = FirstCharacter(GetParam().text);
  const Utf8Character& want = GetParam().first;
  EXPECT_EQ(got.code_point, want.code_point);
  EXPECT_EQ(got.length, want.length);
  EXPECT_EQ(got.valid, want.valid);
}

// A malformed sequence is its first byte alone, so that reading goes on at
// the next byte.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FirstCharacterTest,
    testing::Values(DecodeCase{"A", {'A', 1, true}}, DecodeCase{"\xC3\xA9", {0xE9, 2, true}},
                    DecodeCase{"\xE2\x80\x8B", {0x200B, 3, true}},
                    DecodeCase{"\xF0\x9F\x98\x80", {0x1F600, 4, true}},
                    DecodeCase{"\xF4\x8F\xBF\xBF", {0x10FFFF, 4, true}},
                    DecodeCase{"\xC0\x80", {0xC0, 1, false}},          // overlong NUL
                    DecodeCase{"\xE0\x9F\xBF", {0xE0, 1, false}},      // overlong
                    DecodeCase{"\xED\xA0\x80", {0xED, 1, false}},      // a surrogate
                    DecodeCase{"\xF4\x90\x80\x80", {0xF4, 1, false}},  // above U+10FFFF
                    DecodeCase{"\xE2\x80", {0xE2, 1, false}},          // cut short
                    DecodeCase{"\xE2\x41\x41", {0xE2, 1, false}},
                    DecodeCase{"\x80", {0x80, 1, false}}, DecodeCase{"\xFF", {0xFF, 1, false}}));

TEST(CharacterDescription, NamesCharactersThatLookLikePartOfANumber) {
  const auto describe = [](char32_t c) { return CharacterDescription({c, 1, true}); };
  EXPECT_EQ(describe(0x00A0), "U+00A0 NO-BREAK SPACE");
  EXPECT_EQ(describe(0x000D), "U+000D CARRIAGE RETURN");
  EXPECT_EQ(describe(0xFF10), "U+FF10 FULLWIDTH DIGIT ZERO");
  EXPECT_EQ(describe(0xFF28), "U+FF28 FULLWIDTH LATIN CAPITAL LETTER H");
  EXPECT_EQ(describe(0x2074), "U+2074 SUPERSCRIPT FOUR");
  EXPECT_EQ(describe(0x0669), "U+0669 ARABIC-INDIC DIGIT NINE");
  EXPECT_EQ(describe(0x1F600), "U+1F600");
  EXPECT_EQ(CharacterDescription({0xFE, 1, false}), "the byte FE (not UTF-8)");
}

TEST(ShownText, CutsAtCharactersAndShowsWhatWouldHide) {
  EXPECT_EQ(ShownText("768", 40), "768");
  EXPECT_EQ(ShownText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...");
  // Controls, direction and invisible marks, and stray bytes show as U+FFFD.
  EXPECT_EQ(ShownText("1\r\n2\xE2\x80\xAE" "3\xE2\x80\x8B\xFF", 40),
            "1\xEF\xBF\xBD\xEF\xBF\xBD" "2\xEF\xBF\xBD" "3\xEF\xBF\xBD\xEF\xBF\xBD");
  // The C1 controls too (NEXT LINE breaks a line), up to the no-break space.
  EXPECT_EQ(ShownText("~\x7F\u0080\u0085\u009F\u00A0", 40),
            "~\uFFFD\uFFFD\uFFFD\uFFFD\u00A0");
  // Right-to-left letters keep their place: digits beside them do not move.
  EXPECT_EQ(ShownText("1e9\u05D0\u05D1 300", 40),
            "1e9\u05D0\u200E\u05D1\u200E 300");
  EXPECT_EQ(ShownText("", 0), "");
  EXPECT_EQ(ShownText("x", 0), "...");
}

}  // namespace
}  // namespace brimo::port
