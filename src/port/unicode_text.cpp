/*
 * Decodes UTF-8 one character at a time, names characters that can make a typed number look right
 * but read wrong, and renders any text so it can be quoted in a message. FirstCharacter checks
 * each sequence against the well-formed UTF-8 byte ranges. CharacterDescription looks a code point
 * up in kNamedCharacters by binary search, then in kNamedRuns. ShownText walks text with
 * FirstCharacter and stops after a set count of characters. Along the way it replaces bad bytes
 * and invisible characters, and follows each right-to-left letter with a left-to-right mark.
 */
#include "port/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace brimo::port {
namespace {

// One table entry: a code point and the name CharacterDescription puts after its U+ number.
struct NamedCharacter {
  char32_t code_point;
  std::string_view name;
};

// Characters a pasted or typed number may carry without showing it: controls
// and invisible marks, other spaces, dashes and minus signs, quotation marks,
// and letters that look like the ASCII ones of "&H", "&O" and "E". Sorted by
// code point. Ranges of digits and letters follow in kNamedRuns.
constexpr std::array kNamedCharacters = std::to_array<NamedCharacter>({
    {0x00, "NULL"},
    {0x01, "START OF HEADING"},
    {0x02, "START OF TEXT"},
    {0x03, "END OF TEXT"},
    {0x04, "END OF TRANSMISSION"},
    {0x05, "ENQUIRY"},
    {0x06, "ACKNOWLEDGE"},
    {0x07, "ALERT"},
    {0x08, "BACKSPACE"},
    {0x0B, "LINE TABULATION"},
    {0x0C, "FORM FEED"},
    {0x0D, "CARRIAGE RETURN"},
    {0x0E, "SHIFT OUT"},
    {0x0F, "SHIFT IN"},
    {0x10, "DATA LINK ESCAPE"},
    {0x11, "DEVICE CONTROL ONE"},
    {0x12, "DEVICE CONTROL TWO"},
    {0x13, "DEVICE CONTROL THREE"},
    {0x14, "DEVICE CONTROL FOUR"},
    {0x15, "NEGATIVE ACKNOWLEDGE"},
    {0x16, "SYNCHRONOUS IDLE"},
    {0x17, "END OF TRANSMISSION BLOCK"},
    {0x18, "CANCEL"},
    {0x19, "END OF MEDIUM"},
    {0x1A, "SUBSTITUTE"},
    {0x1B, "ESCAPE"},
    {0x1C, "INFORMATION SEPARATOR FOUR"},
    {0x1D, "INFORMATION SEPARATOR THREE"},
    {0x1E, "INFORMATION SEPARATOR TWO"},
    {0x1F, "INFORMATION SEPARATOR ONE"},
    {0x7F, "DELETE"},
    {0x85, "NEXT LINE"},
    {0xA0, "NO-BREAK SPACE"},
    {0xAD, "SOFT HYPHEN"},
    {0xB2, "SUPERSCRIPT TWO"},
    {0xB3, "SUPERSCRIPT THREE"},
    {0xB9, "SUPERSCRIPT ONE"},
    {0xD7, "MULTIPLICATION SIGN"},
    {0x0391, "GREEK CAPITAL LETTER ALPHA"},
    {0x0392, "GREEK CAPITAL LETTER BETA"},
    {0x0395, "GREEK CAPITAL LETTER EPSILON"},
    {0x0397, "GREEK CAPITAL LETTER ETA"},
    {0x039F, "GREEK CAPITAL LETTER OMICRON"},
    {0x03BF, "GREEK SMALL LETTER OMICRON"},
    {0x0410, "CYRILLIC CAPITAL LETTER A"},
    {0x0412, "CYRILLIC CAPITAL LETTER VE"},
    {0x0415, "CYRILLIC CAPITAL LETTER IE"},
    {0x041D, "CYRILLIC CAPITAL LETTER EN"},
    {0x041E, "CYRILLIC CAPITAL LETTER O"},
    {0x0421, "CYRILLIC CAPITAL LETTER ES"},
    {0x0425, "CYRILLIC CAPITAL LETTER HA"},
    {0x0430, "CYRILLIC SMALL LETTER A"},
    {0x0435, "CYRILLIC SMALL LETTER IE"},
    {0x043D, "CYRILLIC SMALL LETTER EN"},
    {0x043E, "CYRILLIC SMALL LETTER O"},
    {0x0441, "CYRILLIC SMALL LETTER ES"},
    {0x0445, "CYRILLIC SMALL LETTER HA"},
    {0x061C, "ARABIC LETTER MARK"},
    {0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2010, "HYPHEN"},
    {0x2011, "NON-BREAKING HYPHEN"},
    {0x2012, "FIGURE DASH"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x2018, "LEFT SINGLE QUOTATION MARK"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK"},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, "WORD JOINER"},
    {0x2066, "LEFT-TO-RIGHT ISOLATE"},
    {0x2067, "RIGHT-TO-LEFT ISOLATE"},
    {0x2068, "FIRST STRONG ISOLATE"},
    {0x2069, "POP DIRECTIONAL ISOLATE"},
    {0x2070, "SUPERSCRIPT ZERO"},
    {0x2212, "MINUS SIGN"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFF06, "FULLWIDTH AMPERSAND"},
    {0xFF0B, "FULLWIDTH PLUS SIGN"},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS"},
    {0xFF0E, "FULLWIDTH FULL STOP"},
    {0xFFFD, "REPLACEMENT CHARACTER"},
});

// Indexed by a digit run's ordinal, so every digit run must map only to 0 through 9.
constexpr std::array<std::string_view, 10> kDigitNames{"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                                       "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

// Runs of digits or letters whose names differ only in the last word: a
// digit's name, or a letter of the alphabet.
struct NamedRun {
  // first and last are inclusive. first_ordinal plus (last - first) must stay below 10 for a digit
  // run and below 26 for a letter run, or the index and letter arithmetic run past their range.
  char32_t first;
  char32_t last;
  std::string_view prefix;
  bool digits;
  int first_ordinal;  // the digit or letter (0 for A) that the run starts with
};

// Checked in order, and only for code points missing from kNamedCharacters. The superscript run
// starts at 0x2074 with ordinal 4 because superscript zero, one, two and three are named singly in
// kNamedCharacters.
constexpr std::array kNamedRuns = std::to_array<NamedRun>({
    {0x0660, 0x0669, "ARABIC-INDIC DIGIT ", true, 0},
    {0x06F0, 0x06F9, "EXTENDED ARABIC-INDIC DIGIT ", true, 0},
    {0x0966, 0x096F, "DEVANAGARI DIGIT ", true, 0},
    {0x2074, 0x2079, "SUPERSCRIPT ", true, 4},
    {0x2080, 0x2089, "SUBSCRIPT ", true, 0},
    {0xFF10, 0xFF19, "FULLWIDTH DIGIT ", true, 0},
    {0xFF21, 0xFF3A, "FULLWIDTH LATIN CAPITAL LETTER ", false, 0},
    {0xFF41, 0xFF5A, "FULLWIDTH LATIN SMALL LETTER ", false, 0},
});

// Controls, line and paragraph breaks, and the format characters (Unicode
// category Cf) that are invisible or reorder what follows them.
bool IsInvisible(char32_t c) {
  // Inclusive ranges, checked linearly for each character ShownText shows; the count in the type
  // must match the list.
  static constexpr std::array<std::pair<char32_t, char32_t>, 14> kRanges{{
      {0x00, 0x1F},
      {0x7F, 0x9F},
      {0xAD, 0xAD},
      {0x0600, 0x0605},
      {0x061C, 0x061C},
      {0x06DD, 0x06DD},
      {0x070F, 0x070F},
      {0x180E, 0x180E},
      {0x200B, 0x200F},
      {0x2028, 0x202E},
      {0x2060, 0x206F},
      {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},
      {0xE0000, 0xE007F},
  }};
  return std::any_of(kRanges.begin(), kRanges.end(),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// The scripts written from right to left. Quoted among left-to-right text,
// their letters would carry the digits beside them along: "1e9\u05D0 300"
// would show as "1e9300 \u05D0".
bool IsRightToLeft(char32_t c) {
  // Blocks of right-to-left scripts inside and beyond the Basic Multilingual Plane. 0xFEFF falls
  // in one of these ranges, but ShownText tests IsInvisible first and replaces it.
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kLeftToRightMark = "\xE2\x80\x8E";

// The defaults accept any continuation byte, 80 to BF. FirstCharacter narrows the bounds only for
// a sequence's second byte.
bool IsContinuation(unsigned char byte, unsigned char lowest = 0x80, unsigned char highest = 0xBF) {
  return byte >= lowest && byte <= highest;
}

}  // namespace

// Well-formed sequences as the Unicode standard lists them: no overlong
// forms, no surrogates, nothing above U+10FFFF.
Utf8Character FirstCharacter(std::string_view text) {
  // byte(0) is read unchecked, which is why text must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // A malformed character is one byte long, so the caller steps past just the bad byte and tries
  // again at the next one.
  const Utf8Character malformed{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  unsigned char second_lowest = 0x80;
  unsigned char second_highest = 0xBF;
  char32_t code_point = 0;
  // Leads C0 and C1 could only encode values below 0x80, which would be overlong, and F5 to FF
  // only values above U+10FFFF. These, like stray continuation bytes 80 to BF, fall through to
  // malformed.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    // After E0, a second byte below A0 would be an overlong three-byte form. After ED, one above
    // 9F would encode a surrogate, D800 to DFFF.
    if (lead == 0xE0) second_lowest = 0xA0;
    if (lead == 0xED) second_highest = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    // After F0, a second byte below 90 is overlong; after F4, one above 8F lies past U+10FFFF.
    if (lead == 0xF0) second_lowest = 0x90;
    if (lead == 0xF4) second_highest = 0x8F;
  } else {
    return malformed;
  }
  // The size check comes first, so no byte past the end of text is read.
  if (text.size() < length || !IsContinuation(byte(1), second_lowest, second_highest)) {
    return malformed;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return malformed;
    // Each continuation adds six bits. For E2 80 8B the lead gives 0x2, then 0x80, then 0x200B.
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  return {code_point, length, true};
}

std::string CharacterDescription(const Utf8Character& character) {
  char number[16];
  if (!character.valid) {
    // An invalid character's code_point is the raw byte, so it prints as two hex digits, as in
    // "the byte C0 (not UTF-8)".
    std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(character.code_point));
    return std::string("the byte ") + number + " (not UTF-8)";
  }
  // At least four hex digits: U+00A0, or U+1F600 for a longer one.
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character.code_point));
  std::string description = number;
  const char32_t c = character.code_point;
  // lower_bound relies on kNamedCharacters being sorted by code point; an entry out of order could
  // hide its own name or others.
  const auto named = std::lower_bound(
      kNamedCharacters.begin(), kNamedCharacters.end(), c,
      [](const NamedCharacter& entry, char32_t wanted) { return entry.code_point < wanted; });
  if (named != kNamedCharacters.end() && named->code_point == c) {
    return description + " " + std::string(named->name);
  }
  for (const NamedRun& run : kNamedRuns) {
    if (c < run.first || c > run.last) continue;
    // U+FF23 in the capital-letter run has ordinal 2 and gives "FULLWIDTH LATIN CAPITAL LETTER C".
    // U+2075 gives 4 + 1 = 5, "SUPERSCRIPT FIVE".
    const int ordinal = run.first_ordinal + static_cast<int>(c - run.first);
    description += " " + std::string(run.prefix);
    if (!run.digits) return description + static_cast<char>('A' + ordinal);
    return description + std::string(kDigitNames[static_cast<std::size_t>(ordinal)]);
  }
  return description;
}

std::string ShownText(std::string_view text, std::size_t max_characters) {
  std::string shown;
  // Reserves four bytes per character plus three for "...". Left-to-right marks and replacement
  // characters can still push the string past that.
  shown.reserve(std::min(text.size(), max_characters * 4) + 3);
  for (std::size_t characters = 0; !text.empty(); ++characters) {
    // The count is checked before each character is read. So text of exactly max_characters
    // characters gets no "...", and with max_characters 0 any non-empty text shows only "...".
    if (characters == max_characters) return shown + "...";
    const Utf8Character character = FirstCharacter(text);
    if (character.valid && !IsInvisible(character.code_point)) {
      shown.append(text.substr(0, character.length));
      // Each stands alone, in the text's own order.
      if (IsRightToLeft(character.code_point)) shown.append(kLeftToRightMark);
    } else {
      // A bad byte or an invisible character counts as one character toward max_characters, like
      // any shown one.
      shown.append(kReplacementCharacter);
    }
    // length is at least 1, so each pass consumes text and the loop ends.
    text.remove_prefix(character.length);
  }
  return shown;
}

}  // namespace brimo::port
