// The simulated PC's devices against their datasheets (16550A, MC146818),
// on a machine of the test's own, with a host clock the test sets. Each
// row is a sequence of accesses as a program makes them and what its last
// read must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io_machine.h"

namespace zkbrimo::simulated {
namespace {

// The host's clock as the test sets it: 2026-12-13 10:20:30 local time.
constexpr std::int64_t kTestDay = 20800;  // days since 1970-01-01
// The fixture's only clock: 20800 days of 86400 s plus 37230 s gives 1797157230 local seconds,
// with 0 microseconds, and tests move it by editing this global.
HostTime test_now{kTestDay * 86400 + 10 * 3600 + 20 * 60 + 30, 0};
// A plain function gets passed to every ReadByte and WriteByte, so moving time for the machine
// means changing test_now.
HostTime TestClock() { return test_now; }

// One access: "w 3FC 10" writes, "r 3FD" reads.
struct Access {
  // On a read, R sets value to 0, and Run never uses it.
  bool write;
  std::uint16_t port;
  std::uint8_t value;
};
Access W(std::uint16_t port, std::uint8_t value) { return {true, port, value}; }
Access R(std::uint16_t port) { return {false, port, 0}; }

// what is printed when the row fails; last_read is checked against the last read in accesses, or 0
// if the row makes none.
struct Row {
  const char* what;
  std::vector<Access> accesses;
  std::uint8_t last_read;
};

class Devices : public testing::Test {
 protected:
  // Restores the 10:20:30 clock and a power-on machine, so no test depends on how an earlier one
  // left either.
  void SetUp() override {
    test_now = {kTestDay * 86400 + 10 * 3600 + 20 * 60 + 30, 0};
    ResetMachine(*machine);
  }
  // Only the last read is returned, or 0 if there is none. Earlier reads still count, since a read
  // can change state, as reading register C clears it.
  std::uint8_t Run(const std::vector<Access>& accesses) {
    std::uint8_t read = 0;
    for (const Access& access : accesses) {
      if (access.write) {
        WriteByte(*machine, access.port, access.value, TestClock);
      } else {
        read = ReadByte(*machine, access.port, TestClock);
      }
    }
    return read;
  }
  // The machine is reset before each row, so rows do not affect each other; the clock is not reset
  // between rows.
  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      ResetMachine(*machine);
      // The int casts make gtest print numbers instead of characters.
      EXPECT_EQ(int{Run(row.accesses)}, int{row.last_read}) << row.what;
    }
  }
  // Selects the register through index port 70h, then reads or writes it through data port 71h;
  // each call writes the index again, so nothing depends on the index left behind.
  std::uint8_t Cmos(std::uint8_t index) { return Run({W(0x70, index), R(0x71)}); }
  void SetCmos(std::uint8_t index, std::uint8_t value) { Run({W(0x70, index), W(0x71, value)}); }

  std::unique_ptr<MachineState> machine = std::make_unique<MachineState>();
};

// times must not be negative.
std::vector<Access> Repeat(int times, const Access& access) {
  return std::vector<Access>(static_cast<std::size_t>(times), access);
}
// Concatenates the parts in order into one access list.
std::vector<Access> Join(std::vector<std::vector<Access>> parts) {
  std::vector<Access> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(Devices, The16550AsLineStatusAndFifoControlAsItsDatasheetSays) {
  // MCR 10h turns on loopback, so each byte written to THR arrives in the receiver; FCR C7h turns
  // the FIFOs on, clears both and sets the 14-byte trigger.
  const std::vector<Access> loopback_fifos = {W(0x3FC, 0x10), W(0x3FA, 0xC7)};
  Check({
      {"an overrun alone is no error in the receive FIFO: LSR bit 7 stays clear",
       Join({loopback_fifos, Repeat(17, W(0x3F8, 'a')), {R(0x3FD)}}), 0x63},
      {"FCR 02 with the FIFOs off leaves the holding register as it is",
       {W(0x3FC, 0x10), W(0x3F8, 'h'), W(0x3FA, 0x02), R(0x3FD)}, 0x61},
      {"FCR 03 resets the receive FIFO", Join({loopback_fifos, {W(0x3F8, 'h'), W(0x3FA, 0x03), R(0x3FD)}}),
       0x60},
      {"FCR C0 without bit 0 sets no trigger level: the FIFOs stay off",
       {W(0x3FA, 0xC0), R(0x3FA)}, 0x01},
  });
}

TEST_F(Devices, The16550AsReceiveTriggerLevels) {
  // Loopback, the given FCR, IER 01h to ask for received-data interrupts, then the bytes, then
  // IIR. C4h is FIFOs on with data at the trigger; CCh is FIFOs on with a character timeout. FCR
  // bits 7-6 pick a trigger of 1, 4, 8 or 14 bytes.
  const auto received = [](std::uint8_t fcr, int bytes) {
    return Join({{W(0x3FC, 0x10), W(0x3FA, fcr), W(0x3F9, 0x01)}, Repeat(bytes, W(0x3F8, 'x')),
                 {R(0x3FA)}});
  };
  Check({
      {"trigger 1, one byte", received(0x01, 1), 0xC4},
      {"trigger 4, three bytes: a character timeout", received(0x41, 3), 0xCC},
      {"trigger 4, four bytes", received(0x41, 4), 0xC4},
      {"trigger 8, seven bytes", received(0x81, 7), 0xCC},
      {"trigger 8, eight bytes", received(0x81, 8), 0xC4},
      {"trigger 14, thirteen bytes", received(0xC1, 13), 0xCC},
      {"trigger 14, fourteen bytes", received(0xC1, 14), 0xC4},
  });
}

TEST_F(Devices, InLoopbackEachModemOutputComesBackOnItsOwnInput) {
  // From the terminal's lines (CTS, DSR, DCD up) to loopback with one output.
  Check({
      {"RTS alone: CTS up; DSR and DCD fell", {W(0x3FC, 0x12), R(0x3FE)}, 0x1A},
      {"then DTR alone: DSR up, CTS fell",
       {W(0x3FC, 0x12), R(0x3FE), W(0x3FC, 0x11), R(0x3FE)}, 0x23},
      {"OUT1 alone: RI up", {W(0x3FC, 0x14), R(0x3FE)}, 0x4B},
      {"OUT2 alone: DCD up", {W(0x3FC, 0x18), R(0x3FE)}, 0x83},
  });
}

TEST_F(Devices, TheUartSendsOnlyTheBitsOfItsWordLength) {
  struct Case {
    std::uint8_t line_control, sent, on_the_line;
  };
  // LCR bits 1-0 give 5 to 8 data bits; for example, 7 bits of C1h leave 41h.
  for (const Case& c : {Case{0x00, 0xFF, 0x1F}, Case{0x01, 0xFF, 0x3F}, Case{0x02, 0xC1, 0x41},
                        Case{0x03, 0xC1, 0xC1}}) {
    ResetMachine(*machine);
    Run({W(0x3FB, c.line_control), W(0x3F8, c.sent)});
    // ASSERT stops the case before transmitted[0] is read if no byte was sent.
    ASSERT_EQ(machine->uart.transmitted_total, 1u);
    EXPECT_EQ(int{machine->uart.transmitted[0]}, int{c.on_the_line})
        << std::hex << "LCR " << int{c.line_control} << ", THR " << int{c.sent};
  }
}

TEST_F(Devices, TheClockIndexLeavesTheNmiBitOut) {
  // Bit 7 of the index write is masked off, so 8Bh selects register B, which reads 02h after
  // reset.
  Check({
      {"index 8B is register B", {W(0x70, 0x8B), R(0x71)}, 0x02},
      {"index 8D is register D", {W(0x70, 0x8D), R(0x71)}, 0x80},
      {"index CB writes RAM at 4B", {W(0x70, 0xCB), W(0x71, 0x77), W(0x70, 0x4B), R(0x71)}, 0x77},
  });
}

TEST_F(Devices, TheClockGivesItsTimeInTheModeOfRegisterB) {
  struct Case {
    std::uint8_t b, index, value;
  };
  // 10:20:30 on Sunday 2026-12-13; and 22:20:30 for the afternoon.
  for (const Case& c : {Case{0x02, 0x00, 0x30}, Case{0x02, 0x04, 0x10}, Case{0x02, 0x06, 0x01},
                        Case{0x02, 0x07, 0x13}, Case{0x02, 0x08, 0x12}, Case{0x02, 0x09, 0x26},
                        Case{0x02, 0x32, 0x20}, Case{0x06, 0x00, 30}, Case{0x06, 0x04, 10},
                        Case{0x06, 0x09, 26}, Case{0x00, 0x04, 0x10}, Case{0x04, 0x04, 10}}) {
    ResetMachine(*machine);
    SetCmos(0x0B, c.b);
    EXPECT_EQ(Cmos(0x0B), c.b) << "register B keeps what was written";
    EXPECT_EQ(int{Cmos(c.index)}, int{c.value}) << std::hex << "B " << int{c.b} << ", index "
                                                << int{c.index};
  }
  // 22:20:30: 24-hour BCD gives 22h, while 12-hour mode sets bit 7 for p.m., giving 80h|10h = 90h
  // in BCD and 80h|10 = 8Ah in binary.
  test_now.local_seconds += 12 * 3600;
  for (const Case& c : {Case{0x02, 0x04, 0x22}, Case{0x00, 0x04, 0x90}, Case{0x04, 0x04, 0x8A}}) {
    SetCmos(0x0B, c.b);
    EXPECT_EQ(int{Cmos(c.index)}, int{c.value}) << std::hex << "B " << int{c.b};
  }
  // In 12-hour mode, midnight reads as 12 with the p.m. bit clear.
  test_now.local_seconds -= 22 * 3600;  // 00:20:30: twelve o'clock at night
  SetCmos(0x0B, 0x00);
  EXPECT_EQ(int{Cmos(0x04)}, 0x12);
}

TEST_F(Devices, SetStopsTheClockSoThatItCanBeSetAndItRunsOnFromTheTimeSet) {
  // Register B reads back 82h, so turning SET on dropped UIE (10h).
  SetCmos(0x0B, 0x82 | 0x10);  // SET, 24 hours, BCD; SET clears UIE
  EXPECT_EQ(Cmos(0x0B), 0x82);
  // Field by field, through a day that the month being left has not.
  for (const auto& [index, value] : {std::pair{0x08, 0x02}, std::pair{0x07, 0x28},
                                     std::pair{0x09, 0x99}, std::pair{0x32, 0x19},
                                     std::pair{0x04, 0x23}, std::pair{0x02, 0x59},
                                     std::pair{0x00, 0x58}}) {
    SetCmos(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(value));
  }
  // The fields now hold 1999-02-28 23:59:58.
  test_now.local_seconds += 5;
  EXPECT_EQ(Cmos(0x00), 0x58) << "no updates while SET";
  EXPECT_EQ(Cmos(0x0A) & 0x80, 0) << "no update in progress while SET";
  SetCmos(0x0B, 0x02);
  // 3 s after SET cleared at :58, the time is 23:59:58 + 3 = 00:00:01 on 1999-03-01.
  test_now.local_seconds += 3;
  EXPECT_EQ(Cmos(0x00), 0x01);
  EXPECT_EQ(Cmos(0x02), 0x00);
  EXPECT_EQ(Cmos(0x04), 0x00);
  EXPECT_EQ(Cmos(0x07), 0x01);
  EXPECT_EQ(Cmos(0x08), 0x03) << "1999 is no leap year";
  EXPECT_EQ(Cmos(0x06), 0x02) << "1999-03-01 was a Monday";
  // Binary mode and 12 hours, set the same way.
  SetCmos(0x0B, 0x80 | 0x04);
  SetCmos(0x04, 0x80 | 11);  // 11 p.m.
  SetCmos(0x0B, 0x04);
  SetCmos(0x0B, 0x06);
  EXPECT_EQ(Cmos(0x04), 23);
}

TEST_F(Devices, AnUpdateCycleOnceASecondWithUipRaisedBeforeTheRegistersChange) {
  struct Moment {
    std::int32_t microseconds;
    std::uint8_t uip, seconds;
  };
  // UIP rises 244 us before the 1984 us of the cycle; the seconds change as
  // it ends, with the host's second.
  for (const Moment& m : {Moment{0, 0x00, 0x30}, Moment{500000, 0x00, 0x30},
                          Moment{997771, 0x00, 0x30}, Moment{997772, 0x80, 0x30},
                          Moment{999999, 0x80, 0x30}}) {
    test_now.microseconds = m.microseconds;
    EXPECT_EQ(Cmos(0x0A), 0x26 | m.uip) << m.microseconds << " us into the second";
    EXPECT_EQ(Cmos(0x00), m.seconds);
  }
  // At the next second's start, UIP is clear again and the seconds read 31h.
  test_now = {test_now.local_seconds + 1, 0};
  EXPECT_EQ(Cmos(0x0A), 0x26);
  EXPECT_EQ(Cmos(0x00), 0x31);
}

TEST_F(Devices, RegisterCFlagsTheEndOfAnUpdateAndReadingItClearsThem) {
  SetCmos(0x0B, 0x12);  // UIE
  EXPECT_EQ(Cmos(0x0B), 0x12) << "the interrupt enables are kept";
  // 72h adds two more enables to UIE and 24-hour mode; all are kept.
  SetCmos(0x0B, 0x72);
  EXPECT_EQ(Cmos(0x0B), 0x72);
  SetCmos(0x0A, 0xA3);
  EXPECT_EQ(Cmos(0x0A), 0x23) << "UIP cannot be written";
  // 90h is IRQF (80h) with UF (10h).
  EXPECT_EQ(Cmos(0x0C), 0x90) << "an update ended since power-on, and UIE asks for an interrupt";
  EXPECT_EQ(Cmos(0x0C), 0x00) << "reading C cleared it";
  test_now.local_seconds += 1;
  SetCmos(0x0B, 0x02);
  // UIE is now off, so only UF is set and IRQF stays clear.
  EXPECT_EQ(Cmos(0x0C), 0x10);
  EXPECT_EQ(Cmos(0x0D), 0x80) << "the battery is good";
}

}  // namespace
}  // namespace zkbrimo::simulated
