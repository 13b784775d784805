// What the bench window shows, made from a copy of the simulated I/O space,
// without any toolkit: the access log's lines, the lamps, the POST code's
// segments, the terminal's screen and what typing sends.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_texts.h"
#include "io_space.h"

namespace brimo::bench {

using zkbrimo::simulated::AccessRecord;
using zkbrimo::simulated::HostTime;
using zkbrimo::simulated::MachineState;
using zkbrimo::simulated::SpaceState;

// "21:20:05.123  brimo[4711]            byte        write  &H378   &H5A", in local
// time.
std::string AccessLine(const AccessRecord& access);
// The accesses made since `shown` of them were, oldest first: at most the
// log's size, all of them again when the space was started afresh.
std::vector<std::string> NewAccessLines(const SpaceState& state, std::uint64_t shown);

// "&H5A": the notation of the main window.
std::string HexText(std::uint32_t value);

// Lit lamps, D0 first: the data pins the port drives high.
std::array<bool, 8> LitLamps(const MachineState& machine);
// "data &H5A, status &HF7, control &HCC", or that the lines are turned around.
std::string ParallelText(const MachineState& machine);

// Seven-segment patterns: bit 0 is segment a (top), then b, c, d, e, f,
// and bit 6 is g (middle).
std::uint8_t SegmentsOf(int hex_digit);

// "21:20:05  2026-12-12": the time the CMOS clock holds.
std::string ClockText(const MachineState& machine, zkbrimo::simulated::HostTime now);

// The register panels: each register of a device as a read of it would
// give it, without the read's side effects.
struct RegisterView {
  const text::RegisterText* text;
  std::string where;  // "3FD"; "71:0A" for a register behind the clock's index
  std::uint8_t value;
};
struct PanelView {
  const char* title;
  std::vector<RegisterView> registers;
};
// The UART's, the parallel port's and the clock's.
std::vector<PanelView> RegisterPanels(const MachineState& machine, HostTime now);
// The CMOS's 128 bytes as reads of port 71 would give them.
std::vector<std::uint8_t> CmosBytes(const MachineState& machine, HostTime now);

// The bits that changed lately, to be marked for a moment.
class ChangeMarks {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kShown{1500};

  // The bits that differ from the values noted before are marked from now;
  // the first values noted are no change.
  void Note(const std::vector<std::uint8_t>& values, Clock::time_point now);
  // The bits of value n marked at that time.
  std::uint8_t Marked(std::size_t n, Clock::time_point now) const;
  // When the latest of the marks shown fades; nothing when none is shown.
  std::optional<Clock::time_point> Fades(Clock::time_point now) const;

 private:
  std::vector<std::uint8_t> values_;
  std::vector<std::array<Clock::time_point, 8>> changed_;
};

// A line of character cells as a panel draws them, each cell with its look.
enum class CellLook : std::uint8_t { kText, kBitClear, kBitSet, kChangedClear, kChangedSet };
struct CellLine {
  std::string text;
  std::vector<CellLook> looks;  // one for each character
  bool operator==(const CellLine&) const = default;
};
// Each register on a line, bit 7 on the left:
// "LSR  3FD     61  RXERR TEMT  THRE  BI    FE    PE    OE    DR   ".
// The marks are those of the panel's values in order.
std::vector<CellLine> PanelLines(const PanelView& panel, const ChangeMarks& marks,
                                 ChangeMarks::Clock::time_point now);
// What a screen reader says of a panel: every register and every bit.
std::string PanelSpoken(const PanelView& panel);
// The values of a panel's registers in order, for ChangeMarks.
std::vector<std::uint8_t> PanelValues(const PanelView& panel);
// The CMOS RAM: a header, then 8 lines of 16 bytes; bytes changed lately
// marked.
std::vector<CellLine> CmosLines(const std::vector<std::uint8_t>& bytes, const ChangeMarks& marks,
                                ChangeMarks::Clock::time_point now);
std::string CmosSpoken(const std::vector<std::uint8_t>& bytes);

// The receiving side of the terminal's line: how many bytes wait to be
// read, and the typed character at which the receiver overran, until a
// program reads the line status.
class ReceiveWatch {
 public:
  // Before the bytes typed are sent: finds the one that overruns the
  // receiver as the machine is now.
  void Typed(const MachineState& machine, std::string_view bytes);
  // "2 bytes waiting to be read; OVERRUN at "i": ...".
  std::string Status(const MachineState& machine);

 private:
  char overrun_at_ = 0;
};

// The access list follows new entries unless the user scrolled up; then it
// counts those that arrived since.
class AccessFollowing {
 public:
  void Scrolled(bool at_end);
  void Arrived(std::size_t count);
  bool Following() const { return following_; }
  // "" while following.
  std::string Notice() const;

 private:
  bool following_ = true;
  std::uint64_t since_ = 0;
};

// "Shared: ..." or "Private: ...", what was wrong when the space was
// opened, and any takeover of the lock.
std::string SpaceText(bool shared, const std::string& where, const std::string& notice,
                      std::uint32_t recoveries);

// The terminal on the UART's line: a screen of fixed size that the bytes
// the UART sent are written to.
class TerminalScreen {
 public:
  static constexpr int kColumns = 64;
  static constexpr int kRows = 10;

  TerminalScreen();
  // Printable ASCII is shown; CR returns, LF starts a new line (with a
  // return, as most programs expect), BS steps back, TAB goes to the next
  // multiple of 8; BEL and NUL show nothing; any other byte shows as '.'.
  void Feed(std::uint8_t byte);
  // Feeds what the UART sent since the last call; a space started afresh
  // clears the screen. Whether anything changed.
  bool Follow(const SpaceState& state);
  void Clear();

  const std::vector<std::string>& Lines() const { return lines_; }  // each kColumns wide
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  void NewLine();

  std::vector<std::string> lines_;
  int row_ = 0;
  int column_ = 0;
  std::uint64_t followed_ = 0;
  std::uint32_t resets_followed_ = 0;
};

// What a key typed in the terminal sends on the line.
enum class TypedKey { kText, kEnter, kBackspace, kEscape };
std::string BytesTyped(TypedKey key, std::string_view text);

}  // namespace brimo::bench
