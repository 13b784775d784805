/*
 * Tests that WritePort and ReadPort turn address and value text into numbers by the number rules,
 * check their ranges, and then either make exactly one call on a FakePortDriver or throw before
 * making any call. Each write case carries either the one driver call it expects or the refusal it
 * expects. Each read case pairs the raw bits the fake answers with the text shown for a width and
 * format. Further tests write back what a read shows, check the typed exception thrown for each
 * kind of misleading text, and check how FromCStyleNumber rewrites C-style literals into the
 * number rules' own form.
 */
#include "port/port_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_port_driver.h"
#include "port/number_text.h"

namespace brimo::port {
namespace {

// The data a refused write must carry: which entry was refused, and the range that the message
// names for it.
struct Refusal {
  Entry entry;
  double lowest;
  double highest;
};

// Exactly one of call and refusal is set, by Writes or by Refuses. The test branches on call and
// dereferences refusal without checking it.
struct WriteCase {
  TransferWidth width;
  std::string address;
  std::string value;
  std::optional<RecordedCall> call;  // the one driver call, or none
  std::optional<Refusal> refusal;
};

// Builds a case that expects the given driver call and leaves refusal empty.
WriteCase Writes(TransferWidth width, std::string address, std::string value,
                 const char* function, std::int32_t port, std::uint32_t bits) {
  return {width, std::move(address), std::move(value), RecordedCall{function, port, bits}, {}};
}

// Builds a case that expects EntryOutOfRange for the given entry and range, and leaves call empty.
WriteCase Refuses(TransferWidth width, std::string address, std::string value, Entry entry,
                  double lowest, double highest) {
  return {width, std::move(address), std::move(value), {}, Refusal{entry, lowest, highest}};
}

// gtest uses this to name a failing parameter. The width is printed as its underlying integer.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << "address \"" << c.address << "\" value \"" << c.value << "\" width "
      << static_cast<int>(c.width);
}

constexpr auto kByte = TransferWidth::kByte;
constexpr auto kWord = TransferWidth::kWord;
constexpr auto kDword = TransferWidth::kDword;
// The function names under which the fake records each write width.
constexpr const char* kUchar = "ZkPortWritePortUchar";
constexpr const char* kUshort = "ZkPortWritePortUshort";
constexpr const char* kUlong = "ZkPortWritePortUlong";

class WritePortTest : public testing::TestWithParam<WriteCase> {};

// A case with a call must produce exactly that one recorded call. Any other case must throw
// EntryOutOfRange, and any other exception type ends the test as an error.
TEST_P(WritePortTest, MakesOneCallWithTheWidthTablesPatternOrNone) {
  const WriteCase& c = GetParam();
  FakePortDriver driver;
  if (c.call) {
    WritePort(driver, c.address, c.value, c.width);
    EXPECT_EQ(driver.calls, std::vector<RecordedCall>{*c.call});
    return;
  }
  try {
    WritePort(driver, c.address, c.value, c.width);
    ADD_FAILURE() << "the write was not refused";
  } catch (const EntryOutOfRange& e) {
    EXPECT_EQ(e.entry(), c.refusal->entry);
    // text() holds whichever of the two entries was refused, so an address refusal reports the
    // address text.
    EXPECT_EQ(e.text(), c.refusal->entry == Entry::kAddress ? c.address : c.value);
    EXPECT_EQ(e.lowest(), c.refusal->lowest);
    EXPECT_EQ(e.highest(), c.refusal->highest);
  }
  // This runs only on the refusal path and covers both a caught exception and a write that
  // returned normally.
  EXPECT_TRUE(driver.calls.empty()) << "a refused write reached the driver";
}

// Byte writes take -256 to 255 and keep the low 8 bits, so "-1" becomes 0xFF and "-256" becomes
// 0x00. Fractions round half to even: "2.5" gives 2 and "3.5" gives 4. Address "&H300" is 768.
INSTANTIATE_TEST_SUITE_P(
    Byte, WritePortTest,
    testing::Values(Writes(kByte, "&H300", "-1", kUchar, 768, 0xFF),
                    Writes(kByte, "&H300", "&HFF", kUchar, 768, 0xFF),
                    Writes(kByte, "&H300", "255", kUchar, 768, 0xFF),
                    Writes(kByte, "&H300", "-256", kUchar, 768, 0x00),
                    Writes(kByte, "&H300", "2.5", kUchar, 768, 2),
                    Writes(kByte, "&H300", "3.5", kUchar, 768, 4),
                    Refuses(kByte, "&H300", "256", Entry::kValue, -256, 255),
                    Refuses(kByte, "&H300", "-257", Entry::kValue, -256, 255),
                    Refuses(kByte, "&H300", "&H10000", Entry::kValue, -256, 255),
                    Refuses(kByte, "&H300", "4294967295", Entry::kValue, -256, 255)));

// Word writes take -65536 to 65535, so "-65536" keeps the low bits 0x0000. "&H8000" arrives
// unchanged as 0x8000.
INSTANTIATE_TEST_SUITE_P(
    Word, WritePortTest,
    testing::Values(Writes(kWord, "&H300", "&HFFFF", kUshort, 768, 0xFFFF),
                    Writes(kWord, "&H300", "65535", kUshort, 768, 0xFFFF),
                    Writes(kWord, "&H300", "&H8000", kUshort, 768, 0x8000),
                    Writes(kWord, "&H300", "-65536", kUshort, 768, 0x0000),
                    Refuses(kWord, "&H300", "65536", Entry::kValue, -65536, 65535),
                    Refuses(kWord, "&H300", "-65537", Entry::kValue, -65536, 65535),
                    Refuses(kWord, "&H300", "-4294967296", Entry::kValue, -65536, 65535)));

// Double-word writes take the signed 32-bit range, so decimal "4294967295" is refused. "&HFFFF"
// writes 0xFFFFFFFF, which shows that hex with up to four digits reads as a signed 16-bit number
// (-1) that is then widened, while "&H10000" stays 0x10000.
INSTANTIATE_TEST_SUITE_P(
    Dword, WritePortTest,
    testing::Values(Writes(kDword, "&H300", "&HFFFFFFFF", kUlong, 768, 0xFFFFFFFF),
                    Writes(kDword, "&H300", "&HFFFF", kUlong, 768, 0xFFFFFFFF),
                    Writes(kDword, "&H300", "&H10000", kUlong, 768, 0x10000),
                    Writes(kDword, "&H300", "-2147483648", kUlong, 768, 0x80000000),
                    Writes(kDword, "&H300", "2147483647", kUlong, 768, 0x7FFFFFFF),
                    Refuses(kDword, "&H300", "4294967295", Entry::kValue, kInt32Lowest,
                            kInt32Highest),
                    Refuses(kDword, "&H300", "&H100000000", Entry::kValue, kInt32Lowest,
                            kInt32Highest)));

// The address goes to the driver unchanged, without a test against the I/O
// space; the value is converted and checked before the address.
INSTANTIATE_TEST_SUITE_P(
    Address, WritePortTest,
    testing::Values(Writes(kByte, "", "1", kUchar, 0, 1),
                    Writes(kByte, "888", "1", kUchar, 888, 1),
                    Writes(kByte, "&H378", "1", kUchar, 888, 1),
                    Writes(kWord, "-1", "1", kUshort, -1, 1),
                    Writes(kDword, "&H10000", "1", kUlong, 0x10000, 1),
                    Refuses(kByte, "1e10", "1", Entry::kAddress, kInt32Lowest, kInt32Highest),
                    Refuses(kWord, "1e10", "1", Entry::kAddress, kInt32Lowest, kInt32Highest),
                    Refuses(kDword, "4294967296", "1", Entry::kAddress, kInt32Lowest,
                            kInt32Highest),
                    Refuses(kByte, "1e10", "256", Entry::kValue, -256, 255),
                    Refuses(kWord, "1e10", "65536", Entry::kValue, -65536, 65535),
                    Refuses(kDword, "1e10", "1e10", Entry::kValue, kInt32Lowest,
                            kInt32Highest)));

// port_delivers is the raw value the fake answers, and shown is the exact text ReadPort must
// return.
struct ReadCase {
  TransferWidth width;
  DisplayFormat format;
  std::uint32_t port_delivers;
  std::string shown;
};

// Only the expected text is printed, which is enough to tell the cases apart.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.shown; }

class ReadPortTest : public testing::TestWithParam<ReadCase> {};

// Every read goes to "&H300", so the recorded port is always 768.
TEST_P(ReadPortTest, WidensAndShowsTheValue) {
  const ReadCase& c = GetParam();
  FakePortDriver driver;
  driver.answer = c.port_delivers;
  EXPECT_EQ(ReadPort(driver, "&H300", c.width, c.format), c.shown);
  // The read function the fake must record for each width, chosen in the same way as the write
  // names above.
  const char* function = c.width == kByte   ? "ZkPortReadPortUchar"
                         : c.width == kWord ? "ZkPortReadPortUshort"
                                            : "ZkPortReadPortUlong";
  // A read records its call with a value of 0.
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{function, 768, 0}}));
}

constexpr auto kDec = DisplayFormat::kDec;
constexpr auto kHex = DisplayFormat::kHex;

// In Dec, bytes and words are shown unsigned (0xFFFF as "65535", 0x8000 as "32768") and double
// words signed (0xFFFFFFFF as "-1"). Hex uses "&H" with no leading zeros, so 0 shows as "&H0".
INSTANTIATE_TEST_SUITE_P(
    Widths, ReadPortTest,
    testing::Values(ReadCase{kByte, kHex, 0xFF, "&HFF"}, ReadCase{kByte, kDec, 0xFF, "255"},
                    ReadCase{kByte, kHex, 0x00, "&H0"}, ReadCase{kWord, kDec, 0xFFFF, "65535"},
                    ReadCase{kWord, kHex, 0xFFFF, "&HFFFF"},
                    ReadCase{kWord, kDec, 0x8000, "32768"},
                    ReadCase{kDword, kDec, 0xFFFFFFFF, "-1"},
                    ReadCase{kDword, kHex, 0xFFFFFFFF, "&HFFFFFFFF"},
                    ReadCase{kDword, kDec, 0x80000000, "-2147483648"},
                    ReadCase{kDword, kHex, 0x12345678, "&H12345678"}));

// Reads parse addresses as writes do: "888" is decimal 888, "-1" reaches the driver as -1, and
// empty text means port 0.
TEST(ReadPort, PassesTheAddressUnchanged) {
  FakePortDriver driver;
  ReadPort(driver, "888", kByte, kHex);
  ReadPort(driver, "-1", kWord, kHex);
  ReadPort(driver, "", kDword, kHex);
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{"ZkPortReadPortUchar", 888, 0},
                                                     {"ZkPortReadPortUshort", -1, 0},
                                                     {"ZkPortReadPortUlong", 0, 0}}));
}

// 4294967296 is 2^32, one past the unsigned 32-bit range and well beyond the signed one. Neither
// refused read may reach the driver.
TEST(ReadPort, RefusesAnAddressOutsideTheSigned32BitRangeWithoutACall) {
  FakePortDriver driver;
  EXPECT_THROW(ReadPort(driver, "4294967296", kByte, kHex), EntryOutOfRange);
  EXPECT_THROW(ReadPort(driver, "&H1FFFFFFFF", kDword, kDec), EntryOutOfRange);
  EXPECT_TRUE(driver.calls.empty());
}

// A value read with a width, shown in either format and written back with
// that width writes the same bits; for double words this holds in Dec.
TEST(PortTransfer, WritesBackTheBitsItRead) {
  // highest is the largest bit pattern for the width, and the loop below stops there.
  struct Width {
    TransferWidth width;
    std::uint32_t highest;
  };
  // Tries every byte and word pattern in both formats, which is 2 × (256 + 65536) round trips,
  // each with a fresh driver.
  for (const Width w : {Width{kByte, 0xFF}, Width{kWord, 0xFFFF}}) {
    for (const DisplayFormat format : {kDec, kHex}) {
      // The bound is at most 0xFFFF in a uint32, so ++bits cannot wrap around and loop forever.
      for (std::uint32_t bits = 0; bits <= w.highest; ++bits) {
        FakePortDriver driver;
        driver.answer = bits;
        const std::string shown = ReadPort(driver, "&H300", w.width, format);
        WritePort(driver, "&H300", shown, w.width);
        // ASSERT stops the test at the first mismatch, instead of reporting thousands of failures.
        ASSERT_EQ(driver.calls.back().value, bits) << "shown as " << shown;
      }
    }
  }
  // Double words are checked in Dec only. Dec shows them signed, within the signed range that a
  // double-word write accepts.
  for (const std::uint32_t bits : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
    FakePortDriver driver;
    driver.answer = bits;
    // The read and the write share one driver, so back() is the write.
    WritePort(driver, "&H300", ReadPort(driver, "&H300", kDword, kDec), kDword);
    EXPECT_EQ(driver.calls.back().value, bits);
  }
}

// Text that the number rules would read as another number than it shows,
// most often 0, is refused by reads and writes, as an address and as a
// value, before any driver call; the conversions keep reading it by the
// number rules.
enum class Misleads { kCStylePrefix, kUnreachedDigits, kForeignCharacter, kPartlyRead };

// Each kind uses only some of these fields. The helpers below set the others to empty or zero.
struct MisleadingCase {
  Misleads kind;
  std::string text;
  std::string suggestion;        // for "0x", "0o" and "0b" text and text read in part
  char32_t character = 0;        // for a foreign character
  std::size_t position = 0;      // in characters, from 1
  double number_rules_read = 0;  // what NumberFromText makes of it
};

void PrintTo(const MisleadingCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// read defaults to 0 because the number rules stop at the "x" or "o" or "b" after the leading 0.
MisleadingCase CStyle(std::string text, std::string suggestion, double read = 0) {
  return {Misleads::kCStylePrefix, std::move(text), std::move(suggestion), 0, 0, read};
}
// Unreached text always reads as 0, so no read value is passed in.
MisleadingCase Unreached(std::string text) {
  return {Misleads::kUnreachedDigits, std::move(text), "", 0, 0, 0};
}
// character is the code point that is reported, and read is what the number rules make of the
// characters before it.
MisleadingCase Foreign(std::string text, char32_t character, std::size_t position,
                       double read) {
  return {Misleads::kForeignCharacter, std::move(text), "", character, position, read};
}
// position: where reading stops, 0 when it takes the text but finds no digit.
MisleadingCase InPart(std::string text, std::size_t position, double read,
                      std::string suggestion = "") {
  // Only kind, text, position, read and suggestion matter for text read in part.
  return {Misleads::kPartlyRead, std::move(text), std::move(suggestion), 0, position, read};
}

class MisleadingTextTest : public testing::TestWithParam<MisleadingCase> {};

// Each case is tried nine times, for each of the three widths: as a read address, as a write
// address and as a write value. Every try uses a fresh driver.
TEST_P(MisleadingTextTest, IsRefusedAsAddressAndValueWithoutACall) {
  const MisleadingCase& c = GetParam();
  // transfer is any callable that takes the driver. The catch clause that fires must match c.kind,
  // and an exception of an unlisted type fails the test.
  const auto expect_refused = [&](Entry entry, auto transfer) {
    FakePortDriver driver;
    try {
      transfer(driver);
      ADD_FAILURE() << "not refused";
    } catch (const CStylePrefixEntry& e) {
      EXPECT_EQ(c.kind, Misleads::kCStylePrefix);
      EXPECT_EQ(e.entry(), entry);
      EXPECT_EQ(e.text(), c.text);
      EXPECT_EQ(e.suggestion(), c.suggestion);
    } catch (const UnreachedDigitsEntry& e) {
      EXPECT_EQ(c.kind, Misleads::kUnreachedDigits);
      EXPECT_EQ(e.entry(), entry);
      EXPECT_EQ(e.text(), c.text);
    } catch (const ForeignCharacterEntry& e) {
      EXPECT_EQ(c.kind, Misleads::kForeignCharacter);
      EXPECT_EQ(e.entry(), entry);
      EXPECT_EQ(e.character().code_point, c.character);
      EXPECT_EQ(e.position(), c.position);
    } catch (const PartlyReadEntry& e) {
      EXPECT_EQ(c.kind, Misleads::kPartlyRead);
      EXPECT_EQ(e.entry(), entry);
      EXPECT_EQ(e.text(), c.text);
      EXPECT_EQ(e.position(), c.position);
      EXPECT_EQ(e.read_as(), c.number_rules_read);
      EXPECT_EQ(e.suggestion(), c.suggestion);
    }
    // This is checked after whichever catch clause ran, and also after the "not refused" failure.
    EXPECT_TRUE(driver.calls.empty());
  };
  for (const TransferWidth width : {kByte, kWord, kDword}) {
    expect_refused(Entry::kAddress, [&](PortDriver& d) { ReadPort(d, c.text, width, kHex); });
    expect_refused(Entry::kAddress, [&](PortDriver& d) { WritePort(d, c.text, "1", width); });
    expect_refused(Entry::kValue, [&](PortDriver& d) { WritePort(d, "&H300", c.text, width); });
  }
  // NumberFromText refuses nothing. It still returns the number the rules read, whatever the
  // transfers did.
  EXPECT_EQ(NumberFromText(c.text), c.number_rules_read);
}

// The suggestion is the same number written by the number rules. "0xC000" gets "49152" rather than
// "&HC000", because four hex digits read as signed 16-bit, as "&HFFFF" reading as -1 shows above.
// An empty suggestion marks text with no digits, too many digits, or a value beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    CStylePrefixes, MisleadingTextTest,
    testing::Values(CStyle("0x300", "&H300"), CStyle("0X1f", "&H1F"),
                    CStyle(" 0 x 0003 00", "&H300"), CStyle("0x00", "&H0"),
                    CStyle("0xC000", "49152"), CStyle("0x7FFF", "&H7FFF"),
                    CStyle("0x8000", "32768"), CStyle("0xFFFF", "65535"),
                    CStyle("0x10000", "&H10000"), CStyle("0xFFFFFFFF", "&HFFFFFFFF"),
                    CStyle("-0x10", "-16", -0.0), CStyle("+0x10", "&H10"), CStyle("0x", ""),
                    CStyle("0xg", ""), CStyle("00x300", "&H300"),
                    CStyle("0x" + std::string(300, '1'), ""), CStyle("0x100000000", ""),
                    CStyle("0o17", "&O17"), CStyle("0O100000", "32768"),
                    CStyle("0b101", "5"), CStyle("-0B1 0", "-2", -0.0),
                    CStyle("0b" + std::string(33, '1'), "")));

// Digits that reading never reaches: the text would read as 0.
INSTANTIATE_TEST_SUITE_P(
    UnreachedDigits, MisleadingTextTest,
    testing::Values(Unreached("-&H10"), Unreached("&H-5"), Unreached("x300"),
                    Unreached("<b>12</b>"), Unreached("$378"), Unreached("- -5"),
                    Unreached("&O9"), Unreached("&X10"), Unreached("-&HFF"),
                    Unreached("&H-AB"), Unreached("+ & h cafe")));

INSTANTIATE_TEST_SUITE_P(
    ForeignCharacters, MisleadingTextTest,
    testing::Values(Foreign("\u200B255", 0x200B, 1, 0), Foreign("\u200F&H300", 0x200F, 1, 0),
                    Foreign("\u00A0255", 0xA0, 1, 0), Foreign("\r255", 0x0D, 1, 0),
                    Foreign("25\u202E5", 0x202E, 3, 25),
                    Foreign("\uFF12\uFF15\uFF15", 0xFF12, 1, 0),
                    Foreign("&\u041D300", 0x041D, 2, 0), Foreign("255\x7F", 0x7F, 4, 255),
                    Foreign("1\x01", 0x01, 2, 1), Foreign("\xC0\x80", 0xC0, 1, 0)));

// Text that the number rules read only in part would silently lose its
// end: the rest of an address meant as hex, a hex mark behind it, digit
// grouping. Text without a digit would read as 0 without showing it.
INSTANTIATE_TEST_SUITE_P(
    ReadInPart, MisleadingTextTest,
    testing::Values(InPart("3F8", 2, 3, "&H3F8"), InPart("378h", 4, 378, "&H378"),
                    InPart("378 H", 5, 378, "&H378"), InPart("FF", 1, 0, "&HFF"),
                    InPart("c000", 1, 0, "49152"), InPart("1,024", 2, 1, "1024"),
                    InPart("123,456", 4, 123, "123456"),
                    InPart("-12,345,678", 4, -12, "-12345678"), InPart("1,5", 2, 1, "1.5"),
                    InPart("1e", 2, 1, "&H1E"), InPart("&H#))", 3, 0),
                    InPart("&H300xyz", 6, 768), InPart("24 and 57", 4, 24),
                    InPart("1.2.3", 4, 1.2), InPart("1,02", 2, 1, "1.02"),
                    InPart("1" + std::string(9, 'F'), 2, 1), InPart("abc", 1, 0, "&HABC"),
                    InPart("&H", 0, 0), InPart(" - ", 0, 0), InPart("&", 0, 0),
                    InPart(".", 0, 0)));

// Blanks, tabs and line feeds belong to the number rules, wherever they
// stand; only empty or blank text means 0.
TEST(PortTransfer, TakesPrintableAsciiWithBlanksTabsAndLineFeeds) {
  // All three writes go through one driver, so the expected calls are in order.
  FakePortDriver driver;
  // Blanks, tabs and line feeds are dropped even inside the number, so this address reads as 0x300
  // and the value as 0.
  WritePort(driver, " &H 3\t00\n", "\t0 ", kByte);
  // An empty address is port 0. "-.5e1" is -5, and a byte write keeps its low bits 0xFB.
  WritePort(driver, "", "-.5e1", kByte);
  // A blank-only address is 0, and "1 0" reads as 10 because the blank between the digits is
  // ignored.
  WritePort(driver, " \t", "1 0", kByte);
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{
                              {kUchar, 0x300, 0}, {kUchar, 0, 0xFB}, {kUchar, 0, 10}}));
}

// As C and shells write numbers, for programs that take them: the same
// number in the form the number rules read, or nothing where the text is not
// wholly such a number.
TEST(PortTransfer, ReadsCStyleNumbersAsTheNumberRulesWriteThem) {
  // Each pair is a text and the rewrite expected for it, or nullopt. nullopt covers text with no
  // digits, trailing characters, values beyond 32 bits, and text already in the number rules' own
  // form, such as "300" or "&H300".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"0x300", "&H300"}, {" 0X 3f8 ", "&H3F8"}, {"0xC000", "49152"}, {"0xFFFF", "65535"},
      {"0x10000", "&H10000"}, {"-0x10", "-16"}, {"0o17", "&O17"}, {"0b101", "5"},
      {"0x0", "&H0"}, {"0x", std::nullopt}, {"0x30G", std::nullopt}, {"0x1h", std::nullopt},
      {"0x100000000", std::nullopt}, {"300", std::nullopt}, {"&H300", std::nullopt},
      {"x300", std::nullopt}};
  for (const auto& [text, meant] : cases) {
    // The text is quoted in the failure message, so blanks in it stay visible.
    EXPECT_EQ(FromCStyleNumber(text), meant) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace brimo::port
