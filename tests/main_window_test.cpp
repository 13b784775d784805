/*
 * Drives the main window's handlers through a fake form view and a fake port driver, so no real
 * window or port is needed. Each test starts from a loaded window, types into the Addr and Value
 * boxes, chooses options and clicks buttons on the view, which passes the events to the handlers;
 * the handlers may call the driver. The tests then check the two boxes' text, the failure messages
 * the view collected and the driver calls it recorded. Parameterised suites check the hint for
 * negative ports and the refusal of misleading text, and a last suite checks the layout tables of
 * both forms.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_form_view.h"
#include "fake_port_driver.h"
#include "port/number_text.h"
#include "ui/about_box.h"

namespace brimo::ui {
namespace {

using namespace form_main;
using port::DriverError;

// Members are built in declaration order, so the driver exists before the handlers are built from
// it, and the handlers exist before the view that sends them events; reordering the three fields
// would break that.
class MainWindowTest : public testing::Test {
 protected:
  // Load runs the form's start-up, so every test begins where a user does: the window centred,
  // &H300 and &H0 in the boxes, byte and hex selected.
  void SetUp() override { window.Load(); }

  // Checks both boxes together, because nearly every step must change one box and leave the other
  // as it was.
  void ExpectBoxes(const std::string& address, const std::string& value) {
    EXPECT_EQ(window.Text(kTextAddr), address);
    EXPECT_EQ(window.Text(kTextValue), value);
  }

  FakePortDriver driver;
  MainWindow handlers{driver};
  FakeFormView window{kSpec, handlers};
};

// (15360 - 3675) / 2 = 11685 / 2 = 5842.5.
TEST_F(MainWindowTest, StartsCentredShowingPort300InHexWithByteSelected) {
  // (1024 px * 15 - 3675) / 2 and (768 px * 15 - 2715) / 2, in twips.
  EXPECT_FLOAT_EQ(window.left, 5842.5f);
  // (11520 - 2715) / 2 = 8805 / 2 = 4402.5.
  EXPECT_FLOAT_EQ(window.top, 4402.5f);
  // &H300 is port 768, shown in the &H form that Hex selects.
  ExpectBoxes("&H300", "&H0");
  EXPECT_TRUE(window.IsSelected(kOptionByte));
  EXPECT_TRUE(window.IsSelected(kOptionHex));
  EXPECT_FALSE(window.IsSelected(kOptionDec));
  EXPECT_TRUE(window.failures.empty());
  EXPECT_TRUE(driver.calls.empty()) << "start-up touches no port";
}

// Dec turns &H300 into 768 and &H0 into 0, and Hex turns them back, so both boxes follow the
// chosen form.
TEST_F(MainWindowTest, DecAndHexConvertBothBoxesBackAndForth) {
  window.Choose(kOptionDec);
  ExpectBoxes("768", "0");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "&H0");
}

// "888" read as decimal becomes &H378, since 3*256 + 7*16 + 8 = 888; "abc" has no digit to read
// and becomes &H0.
TEST_F(MainWindowTest, ConversionsAcceptTextTypedInTheOtherForm) {
  window.Type(kTextAddr, "888");
  window.Type(kTextValue, "abc");
  window.Choose(kOptionDec);
  window.Choose(kOptionHex);
  ExpectBoxes("&H378", "&H0");

  // Empty text reads as 0, and &HFFFF reads as -1, as the 16-bit hex text from &H8000 up does;
  // shown in hex again, -1 becomes the 32-bit &HFFFFFFFF.
  window.Type(kTextAddr, "");
  window.Type(kTextValue, "&HFFFF");
  window.Choose(kOptionDec);
  ExpectBoxes("0", "-1");
  window.Choose(kOptionHex);
  ExpectBoxes("&H0", "&HFFFFFFFF");
}

// Hex is not idempotent on text it did not produce: "65535" becomes
// "&HFFFF", which a second Hex would make "&HFFFFFFFF". Windows reports a
// click on the selected option too.
TEST_F(MainWindowTest, ChoosingTheSelectedFormatConvertsNothing) {
  // Hex is already selected, so this Choose leaves "65535" untouched instead of turning it into
  // &HFFFF.
  window.Type(kTextValue, "65535");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "65535");
  // This Choose switches to Dec and converts; the second one, after &H10 is typed, must leave &H10
  // as it stands.
  window.Choose(kOptionDec);
  window.Type(kTextAddr, "&H10");
  window.Choose(kOptionDec);
  ExpectBoxes("&H10", "65535");
  EXPECT_TRUE(window.failures.empty());
}

// Under Dec, 2.5 keeps its fraction. Under Hex, 3.5 rounds to the even 4, where 2.5 would round to
// 2.
TEST_F(MainWindowTest, DecKeepsFractionsAndHexRoundsThemHalfToEven) {
  window.Type(kTextValue, "2.5");
  window.Choose(kOptionDec);
  ExpectBoxes("768", "2.5");
  window.Type(kTextValue, "3.5");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "&H4");
}

// 4294967295 is 2^32 - 1, above 2147483647, so Hex refuses it. The Addr box still converts, to
// &H300, and the Value box keeps its text.
TEST_F(MainWindowTest, HexStopsAtTheBoxThatDoesNotFitAndSaysSo) {
  window.Choose(kOptionDec);
  window.Type(kTextValue, "4294967295");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "4294967295");
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The Value box holds \"4294967295\", which is outside the 32-bit range "
            "(-2147483648 to 2147483647) and cannot be shown in hex; the Value box was left "
            "as it was.");

  // A failing address box stops the conversion before the value box.
  window.Choose(kOptionDec);
  // 1e10 is 10,000,000,000, beyond the 32-bit range; "255" would fit, yet it stays in decimal,
  // because the Value box is never reached.
  window.Type(kTextAddr, "1e10");
  window.Type(kTextValue, "255");
  window.Choose(kOptionHex);
  ExpectBoxes("1e10", "255");
  ASSERT_EQ(window.failures.size(), 2u);
  EXPECT_EQ(window.failures[1],
            "The Addr box holds \"1e10\", which is outside the 32-bit range "
            "(-2147483648 to 2147483647) and cannot be shown in hex; the Addr box was left "
            "as it was.");
}

// A word read answers 0xFFFF: Hex shows &HFFFF, and Dec shows 65535 rather than -1. Reads are
// recorded with a value of 0.
TEST_F(MainWindowTest, ReadShowsTheValueInTheSelectedFormatAndLeavesTheAddress) {
  driver.answer = 0xFFFF;
  window.Type(kTextAddr, "888");
  window.Choose(kOptionWord);
  window.Click(kOnRead);
  ExpectBoxes("888", "&HFFFF");
  window.Choose(kOptionDec);
  window.Click(kOnRead);
  ExpectBoxes("888", "65535");
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{"ZkPortReadPortUshort", 888, 0},
                                                     {"ZkPortReadPortUshort", 888, 0}}));
}

// &HFFFF in the Value box reads as -1, so a dword write sends 0xFFFFFFFF, the width chosen last.
TEST_F(MainWindowTest, WidthOptionsChangeNoBoxAndTakeEffectOnTheNextTransfer) {
  window.Type(kTextValue, "&HFFFF");
  for (const int width : {kOptionWord, kOptionDword, kOptionByte, kOptionDword}) {
    window.Choose(width);
    ExpectBoxes("&H300", "&HFFFF");
  }
  window.Click(kOnWrite);
  ExpectBoxes("&H300", "&HFFFF");
  EXPECT_EQ(driver.calls,
            (std::vector<RecordedCall>{{"ZkPortWritePortUlong", 0x300, 0xFFFFFFFF}}));
}

// A byte write takes -256 to 255, so 256 is refused before any driver call.
TEST_F(MainWindowTest, ARefusedWriteSaysWhichValueAndRangeAndWritesNothing) {
  window.Type(kTextValue, "256");
  window.Click(kOnWrite);
  EXPECT_TRUE(driver.calls.empty());
  ExpectBoxes("&H300", "256");
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The value \"256\" does not fit a byte write (-256 to 255); nothing was written.");

  window.Choose(kOptionWord);
  // 4294967296 is 2^32, one past the range of a port number, so the address is refused before the
  // value is looked at.
  window.Type(kTextAddr, "4294967296");
  window.Type(kTextValue, "1");
  window.Click(kOnWrite);
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(window.failures.back(),
            "The address \"4294967296\" is not a port number (-2147483648 to 2147483647); "
            "nothing was written.");
}

// The window hands 65536 on; the driver refuses it, and the message names the port in hex with the
// driver's reason after it.
TEST_F(MainWindowTest, AFailedReadLeavesTheValueBoxAndNamesTheDriversReason) {
  window.Type(kTextAddr, "65536");
  window.Type(kTextValue, "keep me");
  driver.fail_next = {DriverError::Kind::kAccessFailed,
                      "port &H10000 is outside the I/O space (&H0 to &HFFFF)"};
  window.Click(kOnRead);
  ExpectBoxes("65536", "keep me");
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The byte read of port &H10000 failed: port &H10000 is outside the I/O space "
            "(&H0 to &HFFFF).\n\nThe Value box was left as it was.");
}

// A library that cannot be loaded makes no call, and the message gives the loader's reason with a
// full stop added.
TEST_F(MainWindowTest, AMissingDriverFailsTheActionWithTheLoadersReason) {
  driver.fail_next = {DriverError::Kind::kLibraryNotLoaded,
                      "libzkbrimo.so: cannot open shared object file"};
  window.Click(kOnWrite);
  EXPECT_TRUE(driver.calls.empty());
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The port driver library libzkbrimo.so could not be loaded: libzkbrimo.so: cannot "
            "open shared object file.\n\nNothing was written.");
}

// A driver that throws has stopped somewhere inside the access: the message
// must not claim that nothing happened.
TEST_F(MainWindowTest, ADriverThatThrowsLeavesItUnknownWhetherThePortWasAccessed) {
  // kDriverFailed gives the "whether ... is unknown" wording for both write and read; only the
  // ending names what was kept.
  driver.fail_next = {DriverError::Kind::kDriverFailed, "std::bad_alloc"};
  window.Click(kOnWrite);
  driver.fail_next = {DriverError::Kind::kDriverFailed, "it threw something"};
  window.Click(kOnRead);
  ASSERT_EQ(window.failures.size(), 2u);
  EXPECT_EQ(window.failures[0],
            "The byte write of port &H300 stopped: the driver failed during the write; whether "
            "the port was written is unknown. The driver said: std::bad_alloc.\n\nNothing was "
            "written.");
  EXPECT_EQ(window.failures[1],
            "The byte read of port &H300 stopped: the driver failed during the read; whether "
            "the port was read is unknown. The driver said: it threw something.\n\nThe Value "
            "box was left as it was.");
}

// A driver's reason is quoted literally, but never so long that the message
// box leaves the screen, and never empty.
TEST_F(MainWindowTest, ADriversReasonIsCutAtThreeHundredCharactersAndNeverEmpty) {
  // 100000 characters between tags: the message holds the first 300, tags included, then "...".
  const std::string long_reason = "<h1>" + std::string(100000, 'x') + "</h1>";
  driver.fail_next = {DriverError::Kind::kAccessFailed, long_reason};
  window.Click(kOnRead);
  // An empty reason is replaced with "the driver gave no reason".
  driver.fail_next = {DriverError::Kind::kAccessFailed, ""};
  window.Click(kOnRead);
  ASSERT_EQ(window.failures.size(), 2u);
  EXPECT_EQ(window.failures[0], "The byte read of port &H300 failed: " +
                                    long_reason.substr(0, 300) +
                                    "...\n\nThe Value box was left as it was.");
  EXPECT_EQ(window.failures[1],
            "The byte read of port &H300 failed: the driver gave no reason.\n\nThe Value box "
            "was left as it was.");
}

// Only "&H" and "&O" text from 8000 to FFFF hex reads as a negative number
// that the user did not mean; other negative addresses are what they say.
struct HintCase {
  std::string address;
  // -16384 for &HC000: 0xC000 = 49152, and 49152 - 65536 = -16384.
  std::int32_t port;  // what the driver is asked for
  std::string hint;   // after the driver's reason, or nothing
};

// Lets gtest name a failing case by its address text.
void PrintTo(const HintCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class NegativePortHintTest : public MainWindowTest,
                             public testing::WithParamInterface<HintCase> {};

// Word is chosen so the message says "word read". The driver refuses every case, so a message
// appears and shows whether a hint was added.
TEST_P(NegativePortHintTest, ExplainsOnlyHexAndOctalTextThatReadsAsNegative) {
  const HintCase& c = GetParam();
  window.Choose(kOptionWord);
  window.Type(kTextAddr, c.address);
  driver.fail_next = {DriverError::Kind::kAccessFailed, "refused"};
  window.Click(kOnRead);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0], "The word read of port " + port::HexText(c.port) +
                                    " failed: refused." + c.hint +
                                    "\n\nThe Value box was left as it was.");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NegativePortHintTest,
    testing::Values(
        HintCase{"&HC000", -16384,
                 " Hex text from &H8000 to &HFFFF reads as a negative number (&HC000 is "
                 "-16384); to reach port &HC000, type 49152."},
        HintCase{"&h8000", -32768,
                 " Hex text from &H8000 to &HFFFF reads as a negative number (&H8000 is "
                 "-32768); to reach port &H8000, type 32768."},
        HintCase{"&O140000", -16384,
                 " Octal text from &O100000 to &O177777 reads as a negative number (&O140000 "
                 "is -16384); to reach port &HC000, type 49152."},
        HintCase{"&HFFFF", -1,
                 " Hex text from &H8000 to &HFFFF reads as a negative number (&HFFFF is "
                 "-1); to reach port &HFFFF, type 65535."},
        HintCase{"&O177777", -1,
                 " Octal text from &O100000 to &O177777 reads as a negative number (&O177777 "
                 "is -1); to reach port &HFFFF, type 65535."},
        HintCase{"&HFFFFC000", -16384, ""}, HintCase{"-5", -5, ""}, HintCase{"-1.4", -1, ""},
        HintCase{"&H7FFF", 0x7FFF, ""}, HintCase{"&O77777", 0x7FFF, ""}));

// Text that would silently read as another number, most often 0, is refused
// by Read and Write with a message that says how to type it.
struct RefusalCase {
  // kOnRead or kOnWrite; the ending of the message depends on it ("the Value box was left as it
  // was" or "nothing was written").
  int button;
  std::string address;
  std::string value;
  std::string message;
};

// Names a failing case by its two texts.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << '"' << c.address << "\" \"" << c.value << '"';
}

class MisleadingTextTest : public MainWindowTest,
                           public testing::WithParamInterface<RefusalCase> {};

// Each case must be refused before the driver is called, with both boxes kept exactly as typed.
TEST_P(MisleadingTextTest, IsRefusedWithAMessageAndNoDriverCall) {
  const RefusalCase& c = GetParam();
  window.Type(kTextAddr, c.address);
  window.Type(kTextValue, c.value);
  window.Click(c.button);
  EXPECT_TRUE(driver.calls.empty());
  ExpectBoxes(c.address, c.value);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0], c.message);
}

// Characters are counted from 1. The suggested text is decimal where hex would read as negative,
// as 49152 for 0xC000. In the quote, the zero width space, NEXT LINE, carriage return and bare FF
// byte show as U+FFFD, while the fullwidth digits show as typed.
INSTANTIATE_TEST_SUITE_P(
    Texts, MisleadingTextTest,
    testing::Values(
        RefusalCase{kOnWrite, "0x300", "&H55",
                    "The address \"0x300\" starts with 0x, which does not mark hex here: it "
                    "would read as 0. To mean the number you wrote, type &H300 instead; nothing "
                    "was written."},
        RefusalCase{kOnRead, " 0X00c000", "0",
                    "The address \" 0X00c000\" starts with 0x, which does not mark hex here: it "
                    "would read as 0. To mean the number you wrote, type 49152 instead; the "
                    "Value box was left as it was."},
        RefusalCase{kOnWrite, "0xFFFF", "1",
                    "The address \"0xFFFF\" starts with 0x, which does not mark hex here: it "
                    "would read as 0. To mean the number you wrote, type 65535 instead; nothing "
                    "was written."},
        RefusalCase{kOnWrite, "&H300", "-0x10",
                    "The value \"-0x10\" starts with 0x, which does not mark hex here: it would "
                    "read as 0. To mean the number you wrote, type -16 instead; nothing was "
                    "written."},
        RefusalCase{kOnWrite, "&H300", "0b1010",
                    "The value \"0b1010\" starts with 0b, which does not mark binary here: it "
                    "would read as 0. To mean the number you wrote, type 10 instead; nothing was "
                    "written."},
        RefusalCase{kOnWrite, "&H300", "0x",
                    "The value \"0x\" starts with 0x, which does not mark hex here: it would "
                    "read as 0. To mean the number you wrote, write hex numbers as &H and the "
                    "digits, as in &H378; nothing was written."},
        RefusalCase{kOnRead, "-&H10", "0",
                    "The address \"-&H10\" holds digits, but reading stops before the first of "
                    "them: it would read as 0. A number starts with its digits, with a sign or a "
                    "point and digits, or with &H or &O and digits; the Value box was left as it "
                    "was."},
        RefusalCase{kOnWrite, "3F8", "&H55",
                    "The address \"3F8\" is read only in part: reading stops at character 2, "
                    "\"F\", so it would read as 3. To mean the number you wrote, type &H3F8 "
                    "instead; nothing was written."},
        RefusalCase{kOnRead, "378h", "0",
                    "The address \"378h\" is read only in part: reading stops at character 4, "
                    "\"h\", so it would read as 378. To mean the number you wrote, type &H378 "
                    "instead; the Value box was left as it was."},
        RefusalCase{kOnWrite, "&H300", "FFFF",
                    "The value \"FFFF\" is read only in part: reading stops at character 1, "
                    "\"F\", so it would read as 0. To mean the number you wrote, type 65535 "
                    "instead; nothing was written."},
        RefusalCase{kOnWrite, "&H300", "1,024",
                    "The value \"1,024\" is read only in part: reading stops at character 2, "
                    "\",\", so it would read as 1. To mean the number you wrote, type 1024 "
                    "instead; nothing was written."},
        RefusalCase{kOnWrite, "&H#))", "1",
                    "The address \"&H#))\" is read only in part: reading stops at character 3, "
                    "\"#\", so it would read as 0. A number is read whole: digits, with a sign, "
                    "a point and an exponent, or &H or &O and digits, with nothing after them but "
                    "blanks; nothing was written."},
        RefusalCase{kOnRead, "&H", "0",
                    "The address \"&H\" holds no digit: it would read as 0. To mean 0, type 0 "
                    "or leave the box empty; the Value box was left as it was."},
        RefusalCase{kOnWrite, "&H300", "\u200B255",
                    "The value \"\uFFFD255\" holds U+200B ZERO WIDTH SPACE at character 1. A "
                    "number takes only printable ASCII characters, blanks, tabs and line feeds; "
                    "nothing was written."},
        RefusalCase{kOnRead, "\uFF13\uFF10\uFF10", "0",
                    "The address \"\uFF13\uFF10\uFF10\" holds U+FF13 FULLWIDTH DIGIT THREE at "
                    "character 1. A number takes only printable ASCII characters, blanks, tabs "
                    "and line feeds; the Value box was left as it was."},
        RefusalCase{kOnWrite, "&H300", "1\u0085",
                    "The value \"1\uFFFD\" holds U+0085 NEXT LINE at character 2. A number "
                    "takes only printable ASCII characters, blanks, tabs and line feeds; nothing "
                    "was written."},
        RefusalCase{kOnWrite, "&H300", "255\r",
                    "The value \"255\uFFFD\" holds U+000D CARRIAGE RETURN at character 4. A "
                    "number takes only printable ASCII characters, blanks, tabs and line feeds; "
                    "nothing was written."},
        RefusalCase{kOnWrite, "&H300", "\xFF",
                    "The value \"\uFFFD\" holds the byte FF (not UTF-8) at character 1. "
                    "A number takes only printable ASCII characters, blanks, tabs and line "
                    "feeds; nothing was written."}));

// A quoted text shows its first 40 characters, and a character of several
// bytes is never cut in half.
TEST_F(MainWindowTest, QuotedTextIsCutAtFortyCharacters) {
  // Each é takes two bytes in UTF-8, so a cut by bytes at 40 would split one.
  const std::string e_acute = "\u00E9";
  std::string text = "1e10";
  for (int i = 0; i < 50; ++i) text += e_acute;
  window.Type(kTextValue, text);
  // Choosing Dec gives no failure. The text is typed again because the conversion may have
  // rewritten the box.
  window.Choose(kOptionDec);
  ASSERT_EQ(window.failures.size(), 0u);
  window.Type(kTextValue, text);
  window.Choose(kOptionHex);
  ASSERT_EQ(window.failures.size(), 1u);
  std::string shown = "1e10";
  // 4 + 36 = 40 characters, or 76 bytes, are shown before "...".
  for (int i = 0; i < 36; ++i) shown += e_acute;
  EXPECT_EQ(window.failures[0], "The Value box holds \"" + shown +
                                    "...\", which is outside the 32-bit range (-2147483648 to "
                                    "2147483647) and cannot be shown in hex; the Value box was "
                                    "left as it was.");
}

TEST_F(MainWindowTest, LongTextsAreCutInMessages) {
  // 500 nines do not fit a byte; the quote keeps 40 of them and adds "...".
  window.Type(kTextValue, std::string(500, '9'));
  window.Click(kOnWrite);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0], "The value \"" + std::string(40, '9') +
                                    "...\" does not fit a byte write (-256 to 255); nothing "
                                    "was written.");
}

// While a failure message or the About box is open the window takes no
// input: what the user clicks or presses meanwhile, also just before the box
// appeared, runs nothing.
TEST_F(MainWindowTest, NothingReachesTheHandlersWhileABoxIsOpen) {
  // The fake view runs this while a box is open; every event in it must be held back from the
  // handlers.
  const auto try_everything = [&] {
    window.Type(kTextValue, "1");
    window.Click(kOnWrite);
    window.Click(kOnRead);
    window.Click(kOnAbout);
    window.Click(kOnExit);
    window.Choose(kOptionDec);
    EXPECT_FALSE(window.PressCloseBox()) << "the close box would close the window";
  };
  // 256 makes Write fail, so a failure box opens and the lambda runs while it is open. About then
  // opens its own box and the lambda runs again.
  window.Type(kTextValue, "256");
  window.while_open = try_everything;
  window.Click(kOnWrite);
  window.while_open = try_everything;
  window.Click(kOnAbout);

  // One failure and one About box show that the Write and About clicks inside the boxes ran
  // nothing, nor did the Dec choice or Exit.
  EXPECT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.modal_shown, std::vector<std::string>{"About"});
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_FALSE(window.ended);
  EXPECT_TRUE(window.IsSelected(kOptionHex));
  EXPECT_FALSE(window.IsSelected(kOptionDec));
  // Once the boxes are closed, the window responds again.
  window.Click(kOnWrite);
  // The write sends 1, so the "1" typed while a box was open did reach the Value box; only the
  // handlers were held back.
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{"ZkPortWritePortUchar", 0x300, 1}}));
  EXPECT_TRUE(window.PressCloseBox());
}

// Read and Write reach the driver as the window's long calls: a slow driver
// makes the window busy instead of freezing it with presses queued behind.
TEST_F(MainWindowTest, ReadAndWriteCallTheDriverOffTheWindowsThread) {
  // on_call records which thread each driver call runs on.
  std::vector<std::thread::id> threads;
  driver.on_call = [&] { threads.push_back(std::this_thread::get_id()); };
  window.Click(kOnRead);
  window.Click(kOnWrite);
  ASSERT_EQ(threads.size(), 2u);
  // The test runs on the window's thread, so each driver call must show a different id.
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[1], std::this_thread::get_id());
}

TEST_F(MainWindowTest, APasteCutOffSaysSo) {
  // Called directly, as when a paste is cut short; the message gives the box's limit of 100000
  // characters.
  handlers.TextCut(window, kTextAddr);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The Addr box holds at most 100000 characters; the end of what was pasted was cut "
            "off.");
}

TEST_F(MainWindowTest, ExitEndsTheProgramAndAboutOpensTheAboutBoxModally) {
  window.Click(kOnAbout);
  EXPECT_EQ(window.modal_shown, std::vector<std::string>{"About"});
  EXPECT_FALSE(window.ended);
  window.Click(kOnExit);
  EXPECT_TRUE(window.ended);
}

TEST(AboutBox, CentresOnEveryShowingAndClosesWithOk) {
  AboutBox handlers;
  FakeFormView box{about_box::kSpec, handlers};
  box.outer = {5520, 1890};
  box.Load();
  // (15360 - 5520) / 2 = 4920 twips, the screen being 1024 * 15 wide.
  EXPECT_FLOAT_EQ(box.left, (15360.0f - 5520) / 2);
  // (11520 - 1890) / 2 = 4815 twips, the screen being 768 * 15 high.
  EXPECT_FLOAT_EQ(box.top, (11520.0f - 1890) / 2);
  box.Click(about_box::kOnOK);
  EXPECT_TRUE(box.closed);
}

// Every control must lie inside its container, frames must hold only
// option buttons and command buttons, and access keys must not clash.
class FormTableTest : public testing::TestWithParam<const FormSpec*> {};

TEST_P(FormTableTest, ControlsFitTheirContainersAndAccessKeysAreUnique) {
  const FormSpec& form = *GetParam();
  std::set<char> access_keys;
  int next_tab_index = 0;
  for (const ControlSpec& control : form.controls) {
    SCOPED_TRACE(std::string(control.name));
    // A control in the window is checked against the client area; one in a frame is checked
    // against the frame's size, its position being relative to the frame.
    const TwipsRect inside = control.container == kInWindow
                                 ? TwipsRect{0, 0, form.client_width, form.client_height}
                                 : form.controls[control.container].position;
    if (control.container != kInWindow) {
      EXPECT_EQ(form.controls[control.container].kind, ControlKind::kFrame);
    }
    EXPECT_GE(control.position.left, 0);
    EXPECT_GE(control.position.top, 0);
    EXPECT_LE(control.position.left + control.position.width, inside.width);
    EXPECT_LE(control.position.top + control.position.height, inside.height);
    if (control.tab_index != kNoTabStop) {
      // Tab stops must run 0, 1, 2, ... in table order; controls with kNoTabStop are skipped
      // without using a number.
      EXPECT_EQ(control.tab_index, next_tab_index++);
    }
    const std::size_t amp = control.caption.find('&');
    if (amp != std::string_view::npos) {
      // The access key is the character after the first '&', lowercased, so "&A" and "&a" count as
      // the same key.
      const char key = static_cast<char>(std::tolower(control.caption[amp + 1]));
      EXPECT_TRUE(access_keys.insert(key).second) << "access key " << key << " used twice";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, FormTableTest,
                         testing::Values(&form_main::kSpec, &about_box::kSpec));

}  // namespace
}  // namespace brimo::ui
