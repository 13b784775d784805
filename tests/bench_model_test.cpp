// What the bench window shows, without a display: made from a state of the
// simulated I/O space that the tests set up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_model.h"
#include "seven_segment_digits.h"

namespace brimo::bench {
namespace {

using zkbrimo::simulated::kAccessLogSize;
using zkbrimo::simulated::kTransmittedKept;

AccessRecord Access(std::int64_t time_ns, const char* program, int pid, int bytes, bool write,
                    std::uint16_t port, std::uint32_t value) {
  // Value-initialisation zeroes every field first, so the program array holds zeros past whatever
  // strncpy copies.
  AccessRecord access{};
  access.time_ns = time_ns;
  // Copying at most size() - 1 characters keeps the last byte zero, so a long name is cut short
  // and still ends in a NUL.
  std::strncpy(access.program.data(), program, access.program.size() - 1);
  access.pid = pid;
  access.bytes = static_cast<std::uint8_t>(bytes);
  access.write = write ? 1 : 0;
  access.port = port;
  access.value = value;
  return access;
}

class InUtc : public testing::Test {
 protected:
  // Setting TZ and calling tzset before each test makes any local-time conversion in the code
  // under test give the same clock text on every host.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(InUtc, AnAccessLineGivesTimeProgramWidthKindPortAndValue) {
  // 2026-12-08 21:20:05.123 UTC
  const std::int64_t time = 1796764805LL * 1000000000 + 123456789;
  // The 123456789 ns part shows as .123, milliseconds only; the program and pid are padded to one
  // column, width 1 reads "byte", width 4 reads "double word", and port and value are in &H hex.
  EXPECT_EQ(AccessLine(Access(time, "brimo", 4711, 1, true, 0x378, 0x5A)),
            "21:20:05.123  brimo[4711]            byte        write  &H378   &H5A");
  EXPECT_EQ(AccessLine(Access(time, "brimo-io", 12, 4, false, 0x300, 0xFFFFFFFF)),
            "21:20:05.123  brimo-io[12]           double word read   &H300   &HFFFFFFFF");
  // A name that fills the record has no NUL of its own.
  AccessRecord full = Access(time, "", 1, 2, false, 0x3F8, 0x41);
  // fill overwrites the NUL that Access kept, so the name must be bounded by the array's own size;
  // substr(14, 20) skips the 12-character time and its two spaces.
  full.program.fill('x');
  EXPECT_EQ(AccessLine(full).substr(14, 20), "xxxxxxxxxxxxxxxx[1] ");
}

TEST_F(InUtc, OnlyTheAccessesNotShownYetAreNewAndAtMostTheLog) {
  auto state = std::make_unique<SpaceState>();
  // Each access n goes into ring slot n % kAccessLogSize with n as its value, so the trailing &H
  // text of a line tells which access it was.
  const auto record = [&](std::uint64_t n) {
    state->log[n % kAccessLogSize] = Access(0, "p", 1, 1, true, 0x80, static_cast<std::uint32_t>(n));
  };
  for (std::uint64_t n = 0; n < 5; ++n) record(n);
  // record does not advance access_total; the test sets it by hand after filling the ring.
  state->access_total = 5;
  const auto values = [&](std::uint64_t shown) {
    std::vector<std::string> shown_values;
    for (const std::string& line : NewAccessLines(*state, shown)) {
      // rfind takes the last &H field, the value, not the port that also starts with &H.
      shown_values.push_back(line.substr(line.rfind("&H")));
    }
    return shown_values;
  };
  // With 3 of 5 shown, only accesses 3 and 4 are new.
  EXPECT_EQ(values(3), (std::vector<std::string>{"&H3", "&H4"}));
  EXPECT_EQ(values(5), std::vector<std::string>{});
  // A shown count above access_total (9 > 5) cannot come from this space, so every logged access
  // is returned again.
  EXPECT_EQ(values(9), (std::vector<std::string>{"&H0", "&H1", "&H2", "&H3", "&H4"}))
      << "a space started afresh since: all of it";
  for (std::uint64_t n = 5; n < 600; ++n) record(n);
  state->access_total = 600;
  // With 2 shown of 600, 598 are new, more than the ring keeps, so only the latest kAccessLogSize
  // come back, oldest first, from 600 - kAccessLogSize up to 599.
  const std::vector<std::string> latest = values(2);
  ASSERT_EQ(latest.size(), kAccessLogSize);
  EXPECT_EQ(latest.front(), HexText(600 - kAccessLogSize));
  EXPECT_EQ(latest.back(), HexText(599));
}

TEST(SevenSegments, EveryHexDigitHasAPatternOfItsOwnThatReadsBack) {
  // Bit 0 is segment a through bit 6, segment g: 0x3F lights a to f, 0x06 lights b and c, 0x7C
  // lights c to g.
  EXPECT_EQ(SegmentsOf(0x0), 0x3F);  // a b c d e f
  EXPECT_EQ(SegmentsOf(0x1), 0x06);  // b c
  EXPECT_EQ(SegmentsOf(0x8), 0x7F);  // all seven
  EXPECT_EQ(SegmentsOf(0xB), 0x7C);  // lower-case b: c d e f g
  // The round trip over all 16 digits proves the patterns differ and HexDigitOf inverts
  // SegmentsOf; a pattern that matches no digit gives nullopt.
  for (int digit = 0; digit < 16; ++digit) EXPECT_EQ(HexDigitOf(SegmentsOf(digit)), digit);
  EXPECT_EQ(HexDigitOf(0x00), std::nullopt);
  EXPECT_EQ(HexDigitOf(0x40), std::nullopt) << "a lone middle bar is no digit";
}

TEST(ParallelPort, TheLampsShowTheDataPinsThePortDrives) {
  auto state = std::make_unique<SpaceState>();
  MachineState& machine = state->machine;
  zkbrimo::simulated::ResetMachine(machine);
  // Lamps are listed bit 0 first: 0xA5 is binary 1010 0101, so bits 0, 2, 5 and 7 are lit.
  zkbrimo::simulated::WriteByte(machine, 0x378, 0xA5);
  EXPECT_EQ(LitLamps(machine), (std::array<bool, 8>{true, false, true, false, false, true, false,
                                                    true}));
  EXPECT_EQ(ParallelText(machine), "data &HA5, status &HFF, control &HCC");
  // 0x2C sets control bit 5 (0x20), which turns the data lines around, so no lamp is lit and the
  // text says the pins are not driven.
  zkbrimo::simulated::WriteByte(machine, 0x37A, 0x2C);
  EXPECT_EQ(LitLamps(machine), (std::array<bool, 8>{}));
  EXPECT_EQ(ParallelText(machine), "data lines turned around by control bit 5: not driven");
}

TEST(CmosClock, TheClockShowsTheTimeAndDateItHoldsWithItsSeconds) {
  auto state = std::make_unique<SpaceState>();
  zkbrimo::simulated::ResetMachine(state->machine);
  // 2026-12-02 09:05:07 on the host; the clock set 70 s ahead of it.
  const zkbrimo::simulated::HostTime now{20789LL * 86400 + 9 * 3600 + 5 * 60 + 7, 0};
  // ClockText reads the CMOS clock as the host time plus clock_offset, so an offset of 70 s moves
  // 09:05:07 to 09:06:17.
  EXPECT_EQ(ClockText(state->machine, now), "09:05:07  2026-12-02");
  state->machine.cmos.clock_offset = 70;
  EXPECT_EQ(ClockText(state->machine, now), "09:06:17  2026-12-02");
}

// Searches every panel for a register by name and throws when none matches, so a misspelt case
// fails the test rather than reading another register.
const RegisterView& Register(const std::vector<PanelView>& panels, const std::string& name) {
  for (const PanelView& panel : panels) {
    for (const RegisterView& reg : panel.registers) {
      if (reg.text->name == name) return reg;
    }
  }
  throw std::runtime_error("no register " + name);
}

TEST(RegisterPanels, ShowEveryRegisterAsAReadGivesItWithoutTheReadsSideEffects) {
  namespace sim = zkbrimo::simulated;
  auto state = std::make_unique<SpaceState>();
  MachineState& machine = state->machine;
  sim::ResetMachine(machine);
  // Loopback, FIFOs on, the transmitter empty interrupt on; three bytes
  // sent and one divisor set.
  for (const auto& [port, value] : {std::pair{0x3FC, 0x10}, std::pair{0x3FA, 0xC7},
                                    std::pair{0x3F9, 0x02}, std::pair{0x3F8, int{'a'}},
                                    std::pair{0x3F8, int{'b'}}, std::pair{0x3F8, int{'c'}},
                                    std::pair{0x3FB, 0x83}, std::pair{0x3F9, 0x01},
                                    std::pair{0x3FB, 0x03}, std::pair{0x378, 0x5A}}) {
    // The order matters: the write to 0x3F9 of 0x01 lands while LCR holds 0x83 with DLAB set, so
    // it reaches DLM, and LCR 0x03 then clears DLAB again.
    sim::WriteByte(machine, static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
  }
  // A copy taken before the panels are built; the memcmp below shows that building them left every
  // byte of the machine as it was.
  const auto before = std::make_unique<MachineState>(machine);
  const std::vector<PanelView> panels = RegisterPanels(machine, {0, 0});
  struct Case {
    const char* name;
    std::uint8_t value;
  };
  // In loopback the sent bytes come back, so RBR shows the first one, 'a', while THR holds the
  // last, 'c'; IIR 0xC2 is FIFOs on with a transmitter-empty interrupt, LSR 0x61 is data ready
  // with both transmitter bits set, and DLL keeps its reset 0x0C since only DLM was written.
  for (const Case& c : {Case{"RBR", 'a'}, Case{"THR", 'c'}, Case{"IER", 0x02}, Case{"IIR", 0xC2},
                        Case{"FCR", 0xC7}, Case{"LCR", 0x03}, Case{"MCR", 0x10}, Case{"LSR", 0x61},
                        Case{"SCR", 0x00}, Case{"DLL", 0x0C}, Case{"DLM", 0x01},
                        Case{"DATA", 0x5A}, Case{"CTRL", 0xCC}, Case{"A", 0x26}, Case{"B", 0x02},
                        Case{"D", 0x80}}) {
    EXPECT_EQ(int{Register(panels, c.name).value}, int{c.value}) << c.name;
  }
  EXPECT_EQ(std::memcmp(before.get(), &machine, sizeof machine), 0) << "the panels changed the machine";
  EXPECT_EQ(Register(panels, "LSR").where, "3FD");
  EXPECT_EQ(Register(panels, "B").where, "071:0B");
}

TEST(RegisterPanels, ALineNamesEveryBitAndMarksThoseChangedLately) {
  auto state = std::make_unique<SpaceState>();
  zkbrimo::simulated::ResetMachine(state->machine);
  std::vector<PanelView> panels = RegisterPanels(state->machine, {0, 0});
  // The UART panel comes first; its lines follow text::kUartRegisters one for one.
  const PanelView& uart = panels[0];
  ChangeMarks marks;
  const ChangeMarks::Clock::time_point start{std::chrono::seconds(100)};
  // The first Note only sets the values to compare against, so nothing is marked and Fades has no
  // time to report.
  marks.Note(PanelValues(uart), start);
  EXPECT_EQ(marks.Fades(start), std::nullopt) << "the first values are no change";
  const std::vector<CellLine> lines = PanelLines(uart, marks, start);
  ASSERT_EQ(lines.size(), std::size(text::kUartRegisters));
  // A line is the name, the port, the hex value and eight 6-character bit cells from bit 7 down,
  // with unnamed bits shown by number; "LSR  3FD    60  " is 16 characters, so bit 7's cell starts
  // at 16 and bit 6's at 22.
  EXPECT_EQ(lines[7].text,
            "LSR  3FD    60  RXERR TEMT  THRE  BI    FE    PE    OE    DR    ");
  EXPECT_EQ(lines[2].text,
            "IER  3F9    00  7     6     5     4     EDSSI ELSI  ETBEI ERBFI ");
  EXPECT_EQ(lines[7].looks[16], CellLook::kBitClear);
  EXPECT_EQ(lines[7].looks[22], CellLook::kBitSet) << "TEMT";
  EXPECT_EQ(lines[7].looks[21], CellLook::kText) << "between two bits";
  ASSERT_EQ(lines[7].looks.size(), lines[7].text.size());

  // 0x83 sets LCR bit 7, DLAB, so only that cell is marked changed while BREAK in bit 6 stays
  // plain clear.
  zkbrimo::simulated::WriteByte(state->machine, 0x3FB, 0x83);  // DLAB
  panels = RegisterPanels(state->machine, {0, 0});
  const auto later = start + std::chrono::milliseconds(200);
  marks.Note(PanelValues(panels[0]), later);
  const std::vector<CellLine> marked = PanelLines(panels[0], marks, later);
  EXPECT_EQ(marked[5].text.substr(0, 15), "LCR  3FB    83 ");
  EXPECT_EQ(marked[5].looks[16], CellLook::kChangedSet) << "DLAB";
  EXPECT_EQ(marked[5].looks[22], CellLook::kBitClear) << "BREAK did not change";
  // A mark lasts kShown from the Note that saw the change; at exactly later + kShown it is gone
  // and Fades has nothing left to report.
  EXPECT_EQ(marks.Fades(later), later + ChangeMarks::kShown);
  EXPECT_EQ(marks.Marked(5, later + ChangeMarks::kShown), 0) << "the mark faded";
  EXPECT_EQ(marks.Fades(later + ChangeMarks::kShown), std::nullopt);
  // PanelSpoken puts each register into a sentence with its long name, port, value and the state
  // of each named bit.
  EXPECT_NE(PanelSpoken(panels[0]).find("LCR, line control, at 3FB: &H83; DLAB 1 BREAK 0"),
            std::string::npos)
      << PanelSpoken(panels[0]);
}

TEST(CmosRam, AGridOfItsBytesAsReadsGiveThem) {
  auto state = std::make_unique<SpaceState>();
  zkbrimo::simulated::ResetMachine(state->machine);
  state->machine.cmos.ram[0x4F] = 0xA5;
  const std::vector<std::uint8_t> bytes =
      CmosBytes(state->machine, {20800LL * 86400 + 10 * 3600 + 20 * 60 + 30, 0});
  ChangeMarks marks;
  const std::vector<CellLine> lines = CmosLines(bytes, marks, {});
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].text, "    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
  EXPECT_EQ(lines[1].text, "00 30 00 20 00 10 00 01 13 12 26 26 02 10 80 00 00");
  EXPECT_EQ(lines[5].text.substr(0, 3), "40 ");
  EXPECT_EQ(lines[5].text.substr(lines[5].text.size() - 2), "A5");
  EXPECT_NE(CmosSpoken(bytes).find("4F: A5"), std::string::npos);
}

TEST(ReceiveWatch, SaysHowManyBytesWaitAndWhereTheReceiverOverran) {
  namespace sim = zkbrimo::simulated;
  auto state = std::make_unique<SpaceState>();
  MachineState& machine = state->machine;
  sim::ResetMachine(machine);
  ReceiveWatch watch;
  EXPECT_EQ(watch.Status(machine), "no byte waiting");
  // "hi" with the FIFOs off: the holding register keeps "i", and overran.
  watch.Typed(machine, "hi");
  sim::ReceiveFromLine(machine, 'h');
  sim::ReceiveFromLine(machine, 'i');
  EXPECT_EQ(watch.Status(machine),
            "1 byte waiting to be read; OVERRUN at \"i\": it came while the receiver was full");
  // Reading LSR clears the overrun flag, so the notice goes while the waiting byte stays.
  sim::ReadByte(machine, 0x3FD);  // the program sees the overrun
  EXPECT_EQ(watch.Status(machine), "1 byte waiting to be read");
  // Writing 0x01 to FCR turns the FIFOs on, so three bytes fit without an overrun.
  sim::WriteByte(machine, 0x3FA, 0x01);
  watch.Typed(machine, "abc");
  for (const char c : std::string("abc")) sim::ReceiveFromLine(machine, static_cast<std::uint8_t>(c));
  EXPECT_EQ(watch.Status(machine), "3 bytes waiting to be read");
}

TEST(AccessFollowing, FollowsUnlessScrolledUpAndThenCountsWhatArrived) {
  AccessFollowing following;
  // While the list follows its end, arrivals are not counted and there is no notice.
  following.Arrived(3);
  EXPECT_TRUE(following.Following());
  EXPECT_EQ(following.Notice(), "");
  following.Scrolled(false);
  EXPECT_EQ(following.Notice(), "") << "nothing arrived yet";
  following.Arrived(2);
  following.Arrived(5);
  // Only what arrived after scrolling away is counted: 2 + 5 gives 7.
  EXPECT_EQ(following.Notice(), "7 new below: scroll to the end to follow the list again");
  following.Scrolled(true);
  EXPECT_TRUE(following.Following());
  EXPECT_EQ(following.Notice(), "");
}

TEST(SpaceText, SaysWhetherTheMachineIsSharedAndWhere) {
  EXPECT_EQ(SpaceText(true, "/run/user/1000/brimo-io-space", "", 0),
            "Shared: every Brimo program of yours uses this machine, kept in\n"
            "/run/user/1000/brimo-io-space");
  // A non-empty third argument adds its own line, ending with a full stop.
  EXPECT_EQ(SpaceText(true, "/r/brimo-io-space", "the file /r/brimo-io-space is a symbolic link", 0),
            "Shared: every Brimo program of yours uses this machine, kept in\n"
            "/r/brimo-io-space\nthe file /r/brimo-io-space is a symbolic link.");
  // A non-zero count adds a sentence saying how many times the machine was taken over.
  EXPECT_EQ(SpaceText(false, "XDG_RUNTIME_DIR is not set", "", 2),
            "Private: this machine is this window's own, and no other program sees it:\n"
            "XDG_RUNTIME_DIR is not set\n"
            "A program ended while it held the machine (2 times); the machine was taken over.");
}

struct ScreenCase {
  const char* name;
  std::string bytes;
  // Compared after trimming trailing blanks, since each screen line is padded to kColumns.
  std::vector<std::string> lines;  // the first lines, without trailing blanks
  int row, column;
};

TEST(TerminalScreen, ShowsTheBytesAsATerminalDoes) {
  const std::string full_line(TerminalScreen::kColumns, 'w');
  std::string many_lines;
  for (char c = 'a'; c < 'a' + TerminalScreen::kRows + 2; ++c) many_lines += std::string(1, c) + "\r\n";
  // Backspace stops at column 0, so after "aX" three steps back leave the cursor at 0 and Y
  // overwrites the a; a tab moves to the next multiple of 8, so c lands at 16; a full line wraps
  // only when the next character comes; kRows + 2 lines each ending CR LF scroll the first three
  // off, leaving d on top.
  const ScreenCase cases[] = {
      {"text", "Hello", {"Hello"}, 0, 5},
      {"CR returns", "abc\rX", {"Xbc"}, 0, 1},
      {"LF starts a line", "ab\ncd", {"ab", "cd"}, 1, 2},
      {"CR LF", "ab\r\ncd", {"ab", "cd"}, 1, 2},
      {"BS steps back", "ab\bX\b\b\bY", {"YX"}, 0, 1},
      {"TAB", "a\tb\tc", {"a       b       c"}, 0, 17},
      {"BEL and NUL show nothing", std::string("a\a\0b", 4), {"ab"}, 0, 2},
      {"others as dots", std::string("a\x1B\x7F\x80\xFFz"), {"a....z"}, 0, 6},
      {"a full line wraps at the next character", full_line + "z", {full_line, "z"}, 1, 1},
      {"scrolls", many_lines, {"d", "e"}, TerminalScreen::kRows - 1, 0},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen screen;
    for (const char byte : c.bytes) screen.Feed(static_cast<std::uint8_t>(byte));
    for (std::size_t row = 0; row < c.lines.size(); ++row) {
      std::string line = screen.Lines()[row];
      // An all-blank line gives npos, and npos + 1 wraps to 0, so the whole line is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      EXPECT_EQ(line, c.lines[row]) << "row " << row;
    }
    EXPECT_EQ(screen.Lines().size(), static_cast<std::size_t>(TerminalScreen::kRows));
    EXPECT_EQ(screen.CursorRow(), c.row);
    EXPECT_EQ(screen.CursorColumn(), c.column);
  }
}

TEST(TerminalScreen, FollowsWhatTheUartSentAndStartsAfreshWithTheSpace) {
  auto state = std::make_unique<SpaceState>();
  auto& uart = state->machine.uart;
  const auto send = [&](const std::string& bytes) {
    // send writes each byte into the ring slot transmitted_total % kTransmittedKept and advances
    // the total, as the UART would.
    for (const char byte : bytes) uart.transmitted[uart.transmitted_total++ % kTransmittedKept] = byte;
  };
  TerminalScreen screen;
  // Follow returns true only when it fed new bytes to the screen since its last call.
  EXPECT_FALSE(screen.Follow(*state));
  send("one ");
  EXPECT_TRUE(screen.Follow(*state));
  send("two");
  EXPECT_TRUE(screen.Follow(*state));
  EXPECT_FALSE(screen.Follow(*state));
  EXPECT_EQ(screen.Lines()[0].substr(0, 8), "one two ");

  // More than the ring keeps: the latest bytes are shown.
  send(std::string(kTransmittedKept, 'x') + "\r\nlast");
  // Only the last kTransmittedKept bytes are still in the ring, so the screen shows the end of
  // what was sent, with "last" on the bottom row.
  screen.Follow(*state);
  EXPECT_EQ(screen.Lines()[TerminalScreen::kRows - 1].substr(0, 5), "last ");

  // Started afresh, and more sent since than the screen had followed (CRs
  // that move nothing): only what the fresh space sent shows.
  const std::uint64_t followed = uart.transmitted_total;
  // Raising resets marks a fresh space; the total is then driven back past the count followed, so
  // a count alone would miss the restart and only resets tells the screen to clear.
  ++state->resets;
  uart.transmitted_total = 0;
  while (uart.transmitted_total < followed) send("\r");
  send("new");
  EXPECT_TRUE(screen.Follow(*state));
  const std::string blank(TerminalScreen::kColumns, ' ');
  EXPECT_EQ(screen.Lines()[0], "new" + blank.substr(3));
  EXPECT_EQ(screen.Lines()[TerminalScreen::kRows - 1], blank);

  // Started afresh with nothing sent since: the screen is cleared.
  ++state->resets;
  uart.transmitted_total = 0;
  // A reset with nothing sent still returns true, since the screen was cleared.
  EXPECT_TRUE(screen.Follow(*state));
  EXPECT_EQ(screen.Lines()[0], blank);
}

TEST(TerminalKeys, WhatATypedKeySendsOnTheLine) {
  struct Case {
    TypedKey key;
    std::string text, sent;
  };
  // Text passes single bytes through, control bytes such as 0x03 included; Enter, Backspace and
  // Escape send CR, BS and ESC; the two-byte text with high bits set and the empty text send
  // nothing.
  for (const Case& c : {Case{TypedKey::kText, "a", "a"}, Case{TypedKey::kText, "\x03", "\x03"},
                        Case{TypedKey::kEnter, "\r", "\r"}, Case{TypedKey::kBackspace, "\b", "\b"},
                        Case{TypedKey::kEscape, "\x1B", "\x1B"},
                        Case{TypedKey::kText, "\xC3\xA4", ""}, Case{TypedKey::kText, "", ""}}) {
    EXPECT_EQ(BytesTyped(c.key, c.text), c.sent) << c.text;
  }
}

}  // namespace
}  // namespace brimo::bench
