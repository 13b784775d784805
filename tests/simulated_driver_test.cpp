#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "io_space.h"
#include "port/port_driver.h"

namespace brimo::port {
namespace {

class SimulatedIoSpaceTest : public testing::Test {
 protected:
#if defined(_WIN32)
  // The space is the user's, kept from run to run (under Wine, in the
  // build's own prefix): each test begins with it as at power-on. Elsewhere
  // these tests run on a private space.
  void SetUp() override { zkbrimo::simulated::ResetUserSpace(); }
#endif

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
  for (const std::int32_t port : {0x0000, 0x0200, 0x02F0, 0x03F4, 0xFFFC}) {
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

TEST_F(SimulatedIoSpaceTest, TheParallelPortLatchesDataAndTurnsItsDataLinesAround) {
  io.WritePortUchar(0x378, 0x5A);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0x5A);
  EXPECT_EQ(io.ReadPortUchar(0x37A), 0xCC) << "after reset, unused bits high";
  io.WritePortUchar(0x37A, 0x2C);
  EXPECT_EQ(io.ReadPortUchar(0x37A), 0xEC);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0xFF) << "reverse mode reads the undriven cable";
  io.WritePortUchar(0x37A, 0x0C);
  EXPECT_EQ(io.ReadPortUchar(0x378), 0x5A);
}

// The loopback plug: /STROBE to SELECT, /AUTOFEED to PAPER END, /INIT to
// /ACK, /SELECT IN to BUSY and D0 to /ERROR; the port inverts C0, C1, C3 and
// S7. What a parallel port test writes, and the status it must read.
TEST_F(SimulatedIoSpaceTest, TheLoopbackPlugTiesEachControlLineAndD0ToAStatusLine) {
  struct Case {
    std::uint8_t control, data, status;
  };
  for (const Case& c : {Case{0x0C, 0x00, 0xF7}, Case{0x0C, 0x01, 0xFF}, Case{0x0D, 0x00, 0xE7},
                        Case{0x0E, 0x00, 0xD7}, Case{0x08, 0x00, 0xB7}, Case{0x04, 0x00, 0x77},
                        Case{0x03, 0xFE, 0x07}, Case{0x2C, 0x00, 0xFF}}) {
    io.WritePortUchar(0x37A, c.control);
    io.WritePortUchar(0x378, c.data);
    EXPECT_EQ(io.ReadPortUchar(0x379), c.status)
        << std::hex << "control " << int{c.control} << ", data " << int{c.data};
  }
}

TEST_F(SimulatedIoSpaceTest, ThePostCodePortKeepsTheLastCode) {
  io.WritePortUchar(0x80, 0x42);
  EXPECT_EQ(io.ReadPortUchar(0x80), 0x42);
  // Only port 80 is the POST code's: the rest of a word floats.
  io.WritePortUshort(0x80, 0x55C3);
  EXPECT_EQ(io.ReadPortUshort(0x80), 0xFFC3);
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
  // The RAM behind the clock keeps what is written.
  io.WritePortUchar(0x70, 0x80 | 0x40);  // bit 7 masks the NMI, not part of the index
  io.WritePortUchar(0x71, 0x77);
  EXPECT_EQ(CmosRegister(0x40), 0x77);
}

// COM1's registers: RBR and THR (with DLAB the divisor's low byte), IER
// (its high byte), IIR when read and FCR when written, LCR, MCR, LSR, MSR,
// scratch.
constexpr std::int32_t kBuffer = 0x3F8, kInterruptEnable = 0x3F9, kInterruptIdentity = 0x3FA,
                       kLineControl = 0x3FB, kModemControl = 0x3FC, kLineStatus = 0x3FD,
                       kModemStatus = 0x3FE, kScratch = 0x3FF;

// The classic way to tell which UART sits at a port: no scratch register
// means an 8250; then enable the FIFOs and look at the top bits of IIR.
std::string IdentifyUart(PortDriver& io) {
  for (const std::uint8_t pattern : {0x55, 0xAA}) {
    io.WritePortUchar(kScratch, pattern);
    if (io.ReadPortUchar(kScratch) != pattern) return "8250";
  }
  io.WritePortUchar(kInterruptIdentity, 0xC7);
  switch (io.ReadPortUchar(kInterruptIdentity) >> 6) {
    case 0: return "16450";
    case 2: return "16550";
    case 3: return "16550A";
    default: return "unknown";
  }
}

// What a program does before it uses the UART: 8N1, interrupts and FIFOs
// off, no loopback, nothing left received or pending. The tests of this
// program share one machine.
void StartUart(PortDriver& io) {
  io.WritePortUchar(kLineControl, 0x03);
  io.WritePortUchar(kInterruptEnable, 0x00);
  io.WritePortUchar(kInterruptIdentity, 0x00);
  io.WritePortUchar(kModemControl, 0x00);
  io.ReadPortUchar(kLineStatus);
  io.ReadPortUchar(kModemStatus);
  io.ReadPortUchar(kBuffer);
}

std::string Received(PortDriver& io) {
  std::string bytes;
  while ((io.ReadPortUchar(kLineStatus) & 0x01) != 0) {
    bytes += static_cast<char>(io.ReadPortUchar(kBuffer));
  }
  return bytes;
}

TEST_F(SimulatedIoSpaceTest, TheUartIsFoundToBeA16550AWithItsFifosOn) {
  StartUart(io);
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x01) << "FIFOs off, nothing pending";
  EXPECT_EQ(IdentifyUart(io), "16550A");
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0xC1);
  EXPECT_EQ(io.ReadPortUchar(kLineStatus), 0x60) << "transmitter empty, nothing received";
  io.WritePortUchar(kInterruptIdentity, 0x00);
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x01);
}

TEST_F(SimulatedIoSpaceTest, InLoopbackTheUartEchoesWhatItSendsAndItsModemLines) {
  StartUart(io);
  io.WritePortUchar(kModemControl, 0x1F);  // loopback, DTR, RTS, OUT1, OUT2
  EXPECT_EQ(io.ReadPortUchar(kModemStatus) & 0xF0, 0xF0) << "CTS, DSR, RI, DCD";
  io.WritePortUchar(kModemControl, 0x10);
  EXPECT_EQ(io.ReadPortUchar(kModemStatus), 0x0F) << "every line dropped; RI on its trailing edge";
  EXPECT_EQ(io.ReadPortUchar(kModemStatus), 0x00) << "reading MSR clears its deltas";
  for (const char byte : std::string("Brimo")) io.WritePortUchar(kBuffer, byte);
  EXPECT_EQ(io.ReadPortUchar(kLineStatus), 0x63) << "data ready and an overrun, without FIFOs";
  EXPECT_EQ(Received(io), "o");
  io.WritePortUchar(kInterruptIdentity, 0x07);
  for (const char byte : std::string("Brimo")) io.WritePortUchar(kBuffer, byte);
  EXPECT_EQ(Received(io), "Brimo");
  // Five data bits send only the low five bits of each byte.
  io.WritePortUchar(kLineControl, 0x00);
  io.WritePortUchar(kBuffer, 0xFF);
  EXPECT_EQ(io.ReadPortUchar(kBuffer), 0x1F);
}

TEST_F(SimulatedIoSpaceTest, TheUartsFifoHoldsSixteenBytesAndLosesTheSeventeenth) {
  StartUart(io);
  io.WritePortUchar(kModemControl, 0x10);
  io.WritePortUchar(kInterruptIdentity, 0xC7);
  std::string sent;
  for (char byte = 'a'; byte <= 'q'; ++byte) {
    io.WritePortUchar(kBuffer, byte);
    sent += byte;
  }
  EXPECT_EQ(io.ReadPortUchar(kLineStatus), 0x63) << "data ready, overrun; no byte with an error";
  EXPECT_EQ(io.ReadPortUchar(kLineStatus), 0x61) << "reading LSR clears the errors";
  EXPECT_EQ(Received(io), sent.substr(0, 16));
}

TEST_F(SimulatedIoSpaceTest, TheUartsInterruptIdentityFollowsThePriorities) {
  StartUart(io);
  io.WritePortUchar(kModemControl, 0x10);
  io.ReadPortUchar(kModemStatus);  // clears the deltas of entering loopback
  io.WritePortUchar(kInterruptEnable, 0x0F);
  EXPECT_EQ(io.ReadPortUchar(kInterruptEnable), 0x0F);
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x02) << "transmitter empty";
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x01) << "reading IIR acknowledged it";
  io.WritePortUchar(kBuffer, 'x');
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x04) << "received data";
  io.WritePortUchar(kBuffer, 'y');
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0x06) << "line status: the overrun";
  EXPECT_EQ(io.ReadPortUchar(kLineStatus) & 0x02, 0x02);
  io.WritePortUchar(kInterruptIdentity, 0x81);  // FIFOs on, trigger at 8 bytes
  io.WritePortUchar(kBuffer, 'z');
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0xCC) << "character timeout, below the trigger";
  EXPECT_EQ(io.ReadPortUchar(kBuffer), 'z');
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0xC2) << "transmitter empty, after the write";
  io.WritePortUchar(kModemControl, 0x12);
  EXPECT_EQ(io.ReadPortUchar(kInterruptIdentity), 0xC0) << "modem status: CTS changed";
}

TEST_F(SimulatedIoSpaceTest, TheUartsDivisorLatchSitsBehindItsFirstTwoRegisters) {
  StartUart(io);
  io.WritePortUchar(kLineControl, 0x83);
  io.WritePortUshort(kBuffer, 0x0180);
  EXPECT_EQ(io.ReadPortUshort(kBuffer), 0x0180);
  EXPECT_EQ(io.ReadPortUchar(kLineControl), 0x83);
  io.WritePortUchar(kLineControl, 0x03);
  EXPECT_EQ(io.ReadPortUchar(kInterruptEnable), 0x00);
  io.WritePortUchar(kInterruptEnable, 0x05);
  EXPECT_EQ(io.ReadPortUchar(kInterruptEnable), 0x05);
  io.WritePortUchar(kLineControl, 0x83);
  EXPECT_EQ(io.ReadPortUshort(kBuffer), 0x0180);
  io.WritePortUchar(kScratch, 0x5A);
  EXPECT_EQ(io.ReadPortUchar(kScratch), 0x5A);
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
