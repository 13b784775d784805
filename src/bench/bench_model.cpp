#include "bench_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>

#include "bench_texts.h"
#include "port_text.h"

namespace brimo::bench {
namespace {

using zkbrimo::simulated::kAccessLogSize;

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// The columns of a register's line, in character cells.
constexpr std::size_t kNameCells = 5, kWhereCells = 7, kValueCells = 4, kBitCells = 6;
constexpr std::size_t kCmosColumns = 16;

std::string HexDigits(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Padded(const std::string& text, std::size_t cells) {
  return text.size() >= cells ? text.substr(0, cells) : text + std::string(cells - text.size(), ' ');
}

// A bit's name, or its number where the datasheet gives it none.
std::string BitName(const text::RegisterText& reg, int bit) {
  const char* name = reg.bits[static_cast<std::size_t>(bit)];
  return *name != '\0' ? name : std::to_string(bit);
}

constexpr std::uint8_t kSegmentPatterns[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                               0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

}  // namespace

std::string HexText(std::uint32_t value) { return zkbrimo::HexText(value); }

std::string AccessLine(const AccessRecord& access) {
  const std::int64_t seconds = access.time_ns / 1000000000;
  const std::tm local = LocalTimeOf(static_cast<std::time_t>(seconds));
  const int milliseconds = static_cast<int>(access.time_ns % 1000000000 / 1000000);
  const std::string program =
      std::string(access.program.data(), strnlen(access.program.data(), access.program.size())) +
      "[" + std::to_string(access.pid) + "]";
  char line[160];
  std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d  %-22s %-11s %-5s  %-7s %s", local.tm_hour,
                local.tm_min, local.tm_sec, milliseconds, program.c_str(),
                zkbrimo::AccessName(access.bytes), access.write != 0 ? text::kWrite : text::kRead,
                HexText(access.port).c_str(), HexText(access.value).c_str());
  return line;
}

std::vector<std::string> NewAccessLines(const SpaceState& state, std::uint64_t shown) {
  std::uint64_t first = shown <= state.access_total ? shown : 0;
  if (state.access_total - first > kAccessLogSize) first = state.access_total - kAccessLogSize;
  std::vector<std::string> lines;
  for (std::uint64_t n = first; n < state.access_total; ++n) {
    lines.push_back(AccessLine(state.log[n % kAccessLogSize]));
  }
  return lines;
}

std::array<bool, 8> LitLamps(const MachineState& machine) {
  const zkbrimo::simulated::ParallelPins pins = zkbrimo::simulated::ParallelDataPins(machine);
  std::array<bool, 8> lit{};
  for (int bit = 0; bit < 8; ++bit) lit[bit] = pins.driven && pins.data[bit];
  return lit;
}

std::string ParallelText(const MachineState& machine) {
  if (!zkbrimo::simulated::ParallelDataPins(machine).driven) return text::kParallelTurnedAround;
  const auto peek = [&](std::uint16_t port) {
    return HexText(zkbrimo::simulated::PeekByte(machine, port, {}));
  };
  char line[96];
  std::snprintf(line, sizeof line, text::kParallelRegisters,
                peek(zkbrimo::simulated::kParallelData).c_str(),
                peek(zkbrimo::simulated::kParallelStatus).c_str(),
                peek(zkbrimo::simulated::kParallelControl).c_str());
  return line;
}

std::uint8_t SegmentsOf(int hex_digit) { return kSegmentPatterns[hex_digit & 0x0F]; }

std::string ClockText(const MachineState& machine, zkbrimo::simulated::HostTime now) {
  const zkbrimo::simulated::ClockFields time = zkbrimo::simulated::ClockTime(machine.cmos, now);
  char line[48];
  std::snprintf(line, sizeof line, "%02d:%02d:%02d  %04d-%02d-%02d", time.hour, time.minute,
                time.second, time.year, time.month, time.day);
  return line;
}

std::vector<PanelView> RegisterPanels(const MachineState& machine, HostTime now) {
  namespace sim = zkbrimo::simulated;
  const auto where = [](std::uint16_t port) { return HexDigits(port, 3); };
  const auto& uart = machine.uart;
  const sim::UartView view = sim::ViewUart(uart);
  const std::uint8_t uart_values[] = {
      view.receive_buffer, uart.transmitter_holding,  uart.interrupt_enable,
      view.interrupt_identity, uart.fifo_control_written, uart.line_control,
      uart.modem_control,  view.line_status,        view.modem_status,
      uart.scratch,        uart.divisor_low,        uart.divisor_high};
  constexpr std::uint16_t kUartOffsets[] = {0, 0, 1, 2, 2, 3, 4, 5, 6, 7, 0, 1};
  PanelView uart_panel{text::kUartPanel, {}};
  for (std::size_t n = 0; n < std::size(text::kUartRegisters); ++n) {
    uart_panel.registers.push_back({&text::kUartRegisters[n],
                                    where(static_cast<std::uint16_t>(sim::kUartBase + kUartOffsets[n])),
                                    uart_values[n]});
  }
  PanelView parallel_panel{text::kParallelPanel, {}};
  for (std::size_t n = 0; n < std::size(text::kParallelPortRegisters); ++n) {
    const auto port = static_cast<std::uint16_t>(sim::kParallelData + n);
    parallel_panel.registers.push_back(
        {&text::kParallelPortRegisters[n], where(port), sim::PeekByte(machine, port, now)});
  }
  PanelView clock_panel{text::kClockPanel, {}};
  for (std::size_t n = 0; n < std::size(text::kClockRegisters); ++n) {
    const auto index = static_cast<std::uint8_t>(0x0A + n);
    clock_panel.registers.push_back({&text::kClockRegisters[n],
                                     where(sim::kCmosDataPort) + ":" + HexDigits(index, 2),
                                     sim::CmosRegister(machine.cmos, index, now)});
  }
  return {uart_panel, parallel_panel, clock_panel};
}

std::vector<std::uint8_t> CmosBytes(const MachineState& machine, HostTime now) {
  std::vector<std::uint8_t> bytes(machine.cmos.ram.size());
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    bytes[index] =
        zkbrimo::simulated::CmosRegister(machine.cmos, static_cast<std::uint8_t>(index), now);
  }
  return bytes;
}

void ChangeMarks::Note(const std::vector<std::uint8_t>& values, Clock::time_point now) {
  if (values.size() != values_.size()) {
    values_ = values;
    changed_.assign(values.size(), {});
    return;
  }
  for (std::size_t n = 0; n < values.size(); ++n) {
    const unsigned changed = values[n] ^ values_[n];
    for (int bit = 0; bit < 8; ++bit) {
      if ((changed >> bit & 1u) != 0) changed_[n][bit] = now;
    }
  }
  values_ = values;
}

std::uint8_t ChangeMarks::Marked(std::size_t n, Clock::time_point now) const {
  if (n >= changed_.size()) return 0;
  std::uint8_t marked = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const Clock::time_point at = changed_[n][bit];
    if (at != Clock::time_point{} && now - at < kShown) marked |= static_cast<std::uint8_t>(1 << bit);
  }
  return marked;
}

std::optional<ChangeMarks::Clock::time_point> ChangeMarks::Fades(Clock::time_point now) const {
  std::optional<Clock::time_point> fades;
  for (const auto& bits : changed_) {
    for (const Clock::time_point at : bits) {
      if (at == Clock::time_point{} || now - at >= kShown) continue;
      if (!fades || at + kShown > *fades) fades = at + kShown;
    }
  }
  return fades;
}

std::vector<std::uint8_t> PanelValues(const PanelView& panel) {
  std::vector<std::uint8_t> values;
  for (const RegisterView& reg : panel.registers) values.push_back(reg.value);
  return values;
}

std::vector<CellLine> PanelLines(const PanelView& panel, const ChangeMarks& marks,
                                 ChangeMarks::Clock::time_point now) {
  std::vector<CellLine> lines;
  for (std::size_t n = 0; n < panel.registers.size(); ++n) {
    const RegisterView& reg = panel.registers[n];
    CellLine line;
    const auto add = [&line](const std::string& cells, CellLook look) {
      line.text += cells;
      line.looks.insert(line.looks.end(), cells.size(), look);
    };
    add(Padded(reg.text->name, kNameCells) + Padded(reg.where, kWhereCells) +
            Padded(HexDigits(reg.value, 2), kValueCells),
        CellLook::kText);
    const std::uint8_t marked = marks.Marked(n, now);
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = (reg.value >> bit & 1) != 0, changed = (marked >> bit & 1) != 0;
      const CellLook look = changed ? (set ? CellLook::kChangedSet : CellLook::kChangedClear)
                                    : (set ? CellLook::kBitSet : CellLook::kBitClear);
      add(Padded(BitName(*reg.text, bit), kBitCells - 1), look);
      add(" ", CellLook::kText);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string PanelSpoken(const PanelView& panel) {
  std::string spoken;
  for (const RegisterView& reg : panel.registers) {
    if (!spoken.empty()) spoken += "\n";
    char part[160];
    std::snprintf(part, sizeof part, text::kRegisterSpoken, reg.text->name, reg.text->what,
                  reg.where.c_str(), HexText(reg.value).c_str());
    spoken += part;
    for (int bit = 7; bit >= 0; --bit) {
      std::snprintf(part, sizeof part, text::kBitSpoken, BitName(*reg.text, bit).c_str(),
                    reg.value >> bit & 1);
      spoken += part;
    }
  }
  return spoken;
}

std::vector<CellLine> CmosLines(const std::vector<std::uint8_t>& bytes, const ChangeMarks& marks,
                                ChangeMarks::Clock::time_point now) {
  std::vector<CellLine> lines;
  CellLine header{"  ", {}};
  for (unsigned column = 0; column < kCmosColumns; ++column) header.text += "  " + HexDigits(column, 1);
  header.looks.assign(header.text.size(), CellLook::kText);
  lines.push_back(header);
  for (std::size_t first = 0; first < bytes.size(); first += kCmosColumns) {
    CellLine line{HexDigits(static_cast<unsigned>(first), 2), {}};
    line.looks.assign(line.text.size(), CellLook::kText);
    for (std::size_t n = first; n < first + kCmosColumns && n < bytes.size(); ++n) {
      line.text += " " + HexDigits(bytes[n], 2);
      line.looks.push_back(CellLook::kText);
      const CellLook look = marks.Marked(n, now) != 0 ? CellLook::kChangedSet : CellLook::kText;
      line.looks.insert(line.looks.end(), 2, look);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string CmosSpoken(const std::vector<std::uint8_t>& bytes) {
  std::string spoken;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    char part[16];
    std::snprintf(part, sizeof part, text::kCmosRamSpoken, static_cast<unsigned>(index),
                  bytes[index]);
    spoken += (spoken.empty() ? "" : ", ") + std::string(part);
  }
  return spoken;
}

void ReceiveWatch::Typed(const MachineState& machine, std::string_view bytes) {
  auto copy = std::make_unique<MachineState>(machine);
  for (const char byte : bytes) {
    const bool before = zkbrimo::simulated::OverrunPending(copy->uart);
    zkbrimo::simulated::ReceiveFromLine(*copy, static_cast<std::uint8_t>(byte));
    if (!before && zkbrimo::simulated::OverrunPending(copy->uart)) {
      overrun_at_ = byte >= 0x20 && byte < 0x7F ? byte : '.';
      return;
    }
  }
}

std::string ReceiveWatch::Status(const MachineState& machine) {
  const int waiting = zkbrimo::simulated::BytesWaiting(machine.uart);
  char status[160];
  if (waiting == 1) {
    std::snprintf(status, sizeof status, "%s", text::kOneByteWaiting);
  } else if (waiting == 0) {
    std::snprintf(status, sizeof status, "%s", text::kNoByteWaiting);
  } else {
    std::snprintf(status, sizeof status, text::kBytesWaiting, waiting);
  }
  std::string shown = status;
  if (!zkbrimo::simulated::OverrunPending(machine.uart)) {
    overrun_at_ = 0;
  } else if (overrun_at_ != 0) {
    std::snprintf(status, sizeof status, text::kOverrunAt, overrun_at_);
    shown += status;
  } else {
    shown += text::kOverrun;
  }
  return shown;
}

void AccessFollowing::Scrolled(bool at_end) {
  following_ = at_end;
  if (at_end) since_ = 0;
}

void AccessFollowing::Arrived(std::size_t count) {
  if (!following_) since_ += count;
}

std::string AccessFollowing::Notice() const {
  if (following_ || since_ == 0) return "";
  char notice[128];
  std::snprintf(notice, sizeof notice, text::kAccessesBelow,
                static_cast<unsigned long long>(since_));
  return notice;
}

std::string SpaceText(bool shared, const std::string& where, const std::string& notice,
                      std::uint32_t recoveries) {
  char line[512];
  std::snprintf(line, sizeof line, shared ? text::kShared : text::kPrivate, where.c_str());
  std::string shown = line;
  if (!notice.empty()) shown += "\n" + notice + ".";
  if (recoveries > 0) {
    std::snprintf(line, sizeof line, text::kRecoveries, recoveries);
    shown += line;
  }
  return shown;
}

TerminalScreen::TerminalScreen() { Clear(); }

void TerminalScreen::Clear() {
  lines_.assign(kRows, std::string(kColumns, ' '));
  row_ = 0;
  column_ = 0;
}

void TerminalScreen::NewLine() {
  column_ = 0;
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  lines_.erase(lines_.begin());
  lines_.emplace_back(kColumns, ' ');
}

void TerminalScreen::Feed(std::uint8_t byte) {
  switch (byte) {
    case '\r': column_ = 0; return;
    case '\n': NewLine(); return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    case '\t': column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8); return;
    case '\a':
    case '\0': return;
    default: break;
  }
  if (column_ == kColumns) NewLine();
  lines_[row_][column_++] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

bool TerminalScreen::Follow(const SpaceState& state) {
  const auto& uart = state.machine.uart;
  const bool afresh = state.resets != resets_followed_;
  if (afresh) {
    Clear();
    followed_ = 0;
    resets_followed_ = state.resets;
  }
  if (uart.transmitted_total == followed_) return afresh;
  std::uint64_t first = followed_;
  if (uart.transmitted_total - first > zkbrimo::simulated::kTransmittedKept) {
    first = uart.transmitted_total - zkbrimo::simulated::kTransmittedKept;
  }
  for (std::uint64_t n = first; n < uart.transmitted_total; ++n) {
    Feed(uart.transmitted[n % zkbrimo::simulated::kTransmittedKept]);
  }
  followed_ = uart.transmitted_total;
  return true;
}

std::string BytesTyped(TypedKey key, std::string_view typed) {
  switch (key) {
    case TypedKey::kEnter: return "\r";
    case TypedKey::kBackspace: return "\b";
    case TypedKey::kEscape: return "\x1B";
    case TypedKey::kText: break;
  }
  // ASCII only: the line carries bytes, and a character beyond ASCII has no
  // one byte that stands for it.
  std::string bytes;
  for (const char c : typed) {
    if (c != '\0' && static_cast<unsigned char>(c) < 0x80) bytes += c;
  }
  return bytes;
}

}  // namespace brimo::bench
