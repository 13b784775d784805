#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "fake_form_view.h"
#include "fake_port_driver.h"
#include "ui/about_box.h"

namespace brimo::ui {
namespace {

using namespace form_main;
using port::DriverError;

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override { window.Load(); }

  void ExpectBoxes(const std::string& address, const std::string& value) {
    EXPECT_EQ(window.Text(kTextAddr), address);
    EXPECT_EQ(window.Text(kTextValue), value);
  }

  FakePortDriver driver;
  MainWindow handlers{driver};
  FakeFormView window{kSpec, handlers};
};

TEST_F(MainWindowTest, StartsCentredShowingPort300InHexWithByteSelected) {
  // (1024 px * 15 - 3675) / 2 and (768 px * 15 - 2715) / 2, in twips.
  EXPECT_FLOAT_EQ(window.left, 5842.5f);
  EXPECT_FLOAT_EQ(window.top, 4402.5f);
  ExpectBoxes("&H300", "&H0");
  EXPECT_TRUE(window.IsSelected(kOptionByte));
  EXPECT_TRUE(window.IsSelected(kOptionHex));
  EXPECT_FALSE(window.IsSelected(kOptionDec));
  EXPECT_TRUE(window.failures.empty());
  EXPECT_TRUE(driver.calls.empty()) << "start-up touches no port";
}

TEST_F(MainWindowTest, DecAndHexConvertBothBoxesBackAndForth) {
  window.Choose(kOptionDec);
  ExpectBoxes("768", "0");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "&H0");
}

TEST_F(MainWindowTest, ConversionsAcceptTextTypedInTheOtherForm) {
  window.Type(kTextAddr, "888");
  window.Type(kTextValue, "abc");
  window.Choose(kOptionDec);
  window.Choose(kOptionHex);
  ExpectBoxes("&H378", "&H0");

  window.Type(kTextAddr, "");
  window.Type(kTextValue, "&HFFFF");
  window.Choose(kOptionDec);
  ExpectBoxes("0", "-1");
  window.Choose(kOptionHex);
  ExpectBoxes("&H0", "&HFFFFFFFF");
}

TEST_F(MainWindowTest, DecKeepsFractionsAndHexRoundsThemHalfToEven) {
  window.Type(kTextValue, "2.5");
  window.Choose(kOptionDec);
  ExpectBoxes("768", "2.5");
  window.Type(kTextValue, "3.5");
  window.Choose(kOptionHex);
  ExpectBoxes("&H300", "&H4");
}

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
  window.Type(kTextAddr, "1e10");
  window.Type(kTextValue, "255");
  window.Choose(kOptionHex);
  ExpectBoxes("1e10", "255");
  EXPECT_EQ(window.failures.size(), 2u);
}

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

TEST_F(MainWindowTest, ARefusedWriteSaysWhichValueAndRangeAndWritesNothing) {
  window.Type(kTextValue, "256");
  window.Click(kOnWrite);
  EXPECT_TRUE(driver.calls.empty());
  ExpectBoxes("&H300", "256");
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The value \"256\" does not fit a byte write (-256 to 255); nothing was written.");

  window.Choose(kOptionWord);
  window.Type(kTextAddr, "4294967296");
  window.Type(kTextValue, "1");
  window.Click(kOnWrite);
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(window.failures.back(),
            "The address \"4294967296\" is not a port number (-2147483648 to 2147483647); "
            "nothing was written.");
}

TEST_F(MainWindowTest, AFailedReadLeavesTheValueBoxAndNamesTheDriversReason) {
  window.Type(kTextValue, "keep me");
  driver.next_failure = DriverError(DriverError::Kind::kAccessFailed, "libzkbrimo.so",
                                    "ZkPortReadPortUchar", 0x10000,
                                    "port &H10000 is outside the I/O space (&H0 to &HFFFF)");
  window.Click(kOnRead);
  ExpectBoxes("&H300", "keep me");
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The byte read of port &H10000 failed: port &H10000 is outside the I/O space "
            "(&H0 to &HFFFF).\n\nThe Value box was left as it was.");
}

// "&HC000" reads as -16384: the driver refuses port FFFFC000, and the
// message says how to reach port C000.
TEST_F(MainWindowTest, ARefusedNegativePortGetsAHintHowToTypeIt) {
  window.Type(kTextAddr, "&HC000");
  driver.next_failure = DriverError(DriverError::Kind::kAccessFailed, "libzkbrimo.so",
                                    "ZkPortReadPortUshort", -16384,
                                    "port &HFFFFC000 is outside the I/O space (&H0 to &HFFFF)");
  window.Click(kOnRead);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The byte read of port &HFFFFC000 failed: port &HFFFFC000 is outside the I/O space "
            "(&H0 to &HFFFF). Hex text from &H8000 to &HFFFF reads as a negative number "
            "(&HC000 is -16384); to reach port &HC000, type 49152.\n\nThe Value box was left as "
            "it was.");
}

TEST_F(MainWindowTest, AMissingDriverFailsTheActionAndTheNextClickTriesAgain) {
  driver.next_failure = DriverError(DriverError::Kind::kLibraryNotLoaded, "libzkbrimo.so",
                                    "ZkPortWritePortUchar", 0x300,
                                    "libzkbrimo.so: cannot open shared object file");
  window.Click(kOnWrite);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0],
            "The port driver library libzkbrimo.so could not be loaded: libzkbrimo.so: cannot "
            "open shared object file.\n\nNothing was written.");
  window.Click(kOnWrite);
  EXPECT_EQ(driver.calls, (std::vector<RecordedCall>{{"ZkPortWritePortUchar", 0x300, 0}}));
}

TEST_F(MainWindowTest, LongTextsAreCutInMessages) {
  window.Type(kTextValue, std::string(500, '9'));
  window.Click(kOnWrite);
  ASSERT_EQ(window.failures.size(), 1u);
  EXPECT_EQ(window.failures[0], "The value \"" + std::string(40, '9') +
                                    "...\" does not fit a byte write (-256 to 255); nothing "
                                    "was written.");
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
  EXPECT_FLOAT_EQ(box.left, (15360.0f - 5520) / 2);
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
      EXPECT_EQ(control.tab_index, next_tab_index++);
    }
    const std::size_t amp = control.caption.find('&');
    if (amp != std::string_view::npos) {
      const char key = static_cast<char>(std::tolower(control.caption[amp + 1]));
      EXPECT_TRUE(access_keys.insert(key).second) << "access key " << key << " used twice";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, FormTableTest,
                         testing::Values(&form_main::kSpec, &about_box::kSpec));

}  // namespace
}  // namespace brimo::ui
