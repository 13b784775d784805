#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "port/port_driver.h"

namespace brimo::port {
namespace {

class SimulatedIoSpaceTest : public testing::Test {
 protected:
  std::string RefusalOf(const std::function<void()>& access) {
    try {
      access();
    } catch (const DriverError& e) {
      EXPECT_EQ(e.kind(), DriverError::Kind::kAccessFailed);
      return e.reason();
    }
    ADD_FAILURE() << "the access was not refused";
    return "";
  }

  std::uint8_t CmosRegister(std::uint8_t index) {
    io.WritePortUchar(0x70, index);
    return io.ReadPortUchar(0x71);
  }

  LibraryPortDriver io{SIMULATED_DRIVER};
};

TEST_F(SimulatedIoSpaceTest, UnclaimedPortsFloatHighAndIgnoreWrites) {
  for (const std::int32_t port : {0x0000, 0x0200, 0x03FF, 0xFFFC}) {
    io.WritePortUlong(port, 0);
    EXPECT_EQ(io.ReadPortUchar(port), 0xFF);
    EXPECT_EQ(io.ReadPortUshort(port), 0xFFFF);
    EXPECT_EQ(io.ReadPortUlong(port), 0xFFFFFFFFu);
  }
}

TEST_F(SimulatedIoSpaceTest, TheRegisterBankIsOneLittleEndianMemoryForEveryWidth) {
  io.WritePortUlong(0x300, 0x44332211);
  EXPECT_EQ(io.ReadPortUchar(0x300), 0x11);
  EXPECT_EQ(io.ReadPortUchar(0x303), 0x44);
  EXPECT_EQ(io.ReadPortUshort(0x302), 0x4433);
  io.WritePortUshort(0x301, 0xBBAA);
  EXPECT_EQ(io.ReadPortUlong(0x300), 0x44BBAA11u);
  io.WritePortUchar(0x31F, 0x5A);
  EXPECT_EQ(io.ReadPortUchar(0x31F), 0x5A);
  // A double word across the bank's end: the part beyond it floats.
  io.WritePortUlong(0x31E, 0xDDCCBBAA);
  EXPECT_EQ(io.ReadPortUlong(0x31E), 0xFFFFBBAAu);
}

TEST_F(SimulatedIoSpaceTest, TheParallelPortLatchesDataAndShowsBelievableRegisters) {
  io.WritePortUchar(0x378, 0x5A);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0x5A);
  EXPECT_EQ(io.ReadPortUchar(0x379), 0xDF) << "printer ready";
  EXPECT_EQ(io.ReadPortUchar(0x37A), 0xCC) << "after reset, unused bits high";
  io.WritePortUchar(0x37A, 0x2C);
  EXPECT_EQ(io.ReadPortUchar(0x37A), 0xEC);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0xFF) << "reverse mode reads the undriven cable";
  io.WritePortUchar(0x37A, 0x0C);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0x5A);
}

int FromBcd(std::uint8_t bcd) {
  EXPECT_LE(bcd & 0xF, 9) << std::hex << int{bcd};
  return (bcd >> 4) * 10 + (bcd & 0xF);
}

TEST_F(SimulatedIoSpaceTest, TheCmosClockGivesTheLocalTimeInBcd) {
  const std::time_t before = std::time(nullptr);
  const int minutes = FromBcd(CmosRegister(0x02));
  const int weekday = FromBcd(CmosRegister(0x06));
  const int hours = FromBcd(CmosRegister(0x04));
  const int day = FromBcd(CmosRegister(0x07));
  const int month = FromBcd(CmosRegister(0x08));
  const int year = FromBcd(CmosRegister(0x32)) * 100 + FromBcd(CmosRegister(0x09));
  EXPECT_LT(FromBcd(CmosRegister(0x00)), 60);
  EXPECT_GE(weekday, 1) << "Sunday is 1";
  EXPECT_LE(weekday, 7) << "Saturday is 7";
  const std::tm local = *std::localtime(&before);
  // Allow the minute to turn over between the two readings.
  if (minutes == local.tm_min) {
    EXPECT_EQ(weekday, local.tm_wday + 1);
    EXPECT_EQ(hours, local.tm_hour);
    EXPECT_EQ(day, local.tm_mday);
    EXPECT_EQ(month, local.tm_mon + 1);
    EXPECT_EQ(year, local.tm_year + 1900);
  }
  // The clock ignores writes; the RAM behind it keeps them.
  io.WritePortUchar(0x70, 0x09);
  io.WritePortUchar(0x71, 0x99);
  EXPECT_EQ(FromBcd(CmosRegister(0x09)), year % 100);
  io.WritePortUchar(0x70, 0x80 | 0x40);  // bit 7 masks the NMI, not part of the index
  io.WritePortUchar(0x71, 0x77);
  EXPECT_EQ(CmosRegister(0x40), 0x77);
}

TEST_F(SimulatedIoSpaceTest, RefusesPortsOutsideTheIoSpaceInsteadOfAliasingThem) {
  io.WritePortUchar(0x300, 0x12);
  EXPECT_EQ(RefusalOf([&] { io.WritePortUchar(0x10300, 0x34); }),
            "port &H10300 is outside the I/O space (&H0 to &HFFFF)");
  EXPECT_EQ(io.ReadPortUchar(0x300), 0x12);
  EXPECT_EQ(RefusalOf([&] { io.ReadPortUlong(-1); }),
            "port &HFFFFFFFF is outside the I/O space (&H0 to &HFFFF)");
  EXPECT_EQ(RefusalOf([&] { io.ReadPortUshort(0xFFFF); }),
            "a word access at port &HFFFF runs past the end of the I/O space at &HFFFF");
  EXPECT_EQ(RefusalOf([&] { io.WritePortUlong(0xFFFD, 0); }),
            "a double word access at port &HFFFD runs past the end of the I/O space at &HFFFF");
  EXPECT_EQ(io.ReadPortUchar(0xFFFF), 0xFF);
}

}  // namespace
}  // namespace brimo::port
