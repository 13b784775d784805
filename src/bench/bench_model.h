// What the bench window shows, made from a copy of the simulated I/O space,
// without any toolkit: the access log's lines, the lamps, the POST code's
// segments, the terminal's screen and what typing sends.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io_space.h"

namespace brimo::bench {

using zkbrimo::simulated::AccessRecord;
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
std::optional<int> HexDigitOf(std::uint8_t segments);

// "21:20:05  2026-12-12": the time the CMOS clock holds.
std::string ClockText(const MachineState& machine, zkbrimo::simulated::HostTime now);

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
