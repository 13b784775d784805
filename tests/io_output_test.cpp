// What brimo-io writes that the table of command lines cannot pin down: the
// local time with its UTC offset in any time zone, across the turn of a
// year; JSON strings from any bytes; and the changed bits of a double word.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "io/output.h"

namespace brimo::io {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

void UseTimeZone(const char* zone) {
#if defined(_WIN32)
  _putenv_s("TZ", zone);
  _tzset();
#else
  setenv("TZ", zone, 1);
  tzset();
#endif
}

struct ZoneCase {
  const char* zone;  // POSIX form: the offset is west of UTC
  std::chrono::system_clock::time_point time;
  const char* text;
};

class IsoTimeTest : public testing::TestWithParam<ZoneCase> {
 protected:
  void TearDown() override { UseTimeZone("UTC0"); }
};

TEST_P(IsoTimeTest, GivesLocalTimeWithItsOffsetToTheMillisecond) {
  UseTimeZone(GetParam().zone);
  EXPECT_EQ(IsoTime(GetParam().time), GetParam().text);
}

const auto kLastEvening = sys_days{std::chrono::year{2025} / 12 / 31} + 22h + 15min + 7s + 89ms;
const auto kNewYearsMorning = sys_days{std::chrono::year{2026} / 1 / 1} + 1h + 2min;

INSTANTIATE_TEST_SUITE_P(
    Zones, IsoTimeTest,
    testing::Values(ZoneCase{"UTC0", kLastEvening, "2025-12-31T22:15:07.089+00:00"},
                    // Ahead of UTC by hours and minutes, into the next year.
                    ZoneCase{"IST-5:30", kLastEvening, "2026-01-01T03:45:07.089+05:30"},
                    // Behind it, back into the last year.
                    ZoneCase{"NST3:30", kNewYearsMorning, "2025-12-31T21:32:00.000-03:30"},
                    ZoneCase{"XYZ-14", kNewYearsMorning, "2026-01-01T15:02:00.000+14:00"}));

TEST(JsonString, EscapesWhatJsonMustAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(JsonString("the \"policy\" \\ said\tno\n"),
            "\"the \\\"policy\\\" \\\\ said\\u0009no\\u000a\"");
  EXPECT_EQ(JsonString(std::string("\x01\x7F\xFF", 3) + std::string(1, '\0')),
            "\"\\u0001\\u007f\\ufffd\\u0000\"");
  EXPECT_EQ(JsonString("Zähler \u200B"), "\"Zähler \u200B\"");
}

TEST(ChangedBitsText, NamesEveryChangedBitHighestFirstInTheChosenForm) {
  EXPECT_EQ(ChangedBitsText(0x80000001u, port::TransferWidth::kDword, OutputFormat::kHex),
            "changed 0x80000001 (bits 31, 0)");
  EXPECT_EQ(ChangedBitsText(0x20, port::TransferWidth::kByte, OutputFormat::kDec),
            "changed 32 (bit 5)");
}

}  // namespace
}  // namespace brimo::io
