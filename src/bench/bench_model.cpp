#include "bench_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

std::optional<int> HexDigitOf(std::uint8_t segments) {
  for (int digit = 0; digit < 16; ++digit) {
    if (kSegmentPatterns[digit] == segments) return digit;
  }
  return std::nullopt;
}

std::string ClockText(const MachineState& machine, zkbrimo::simulated::HostTime now) {
  const zkbrimo::simulated::ClockFields time = zkbrimo::simulated::ClockTime(machine.cmos, now);
  char line[48];
  std::snprintf(line, sizeof line, "%02d:%02d:%02d  %04d-%02d-%02d", time.hour, time.minute,
                time.second, time.year, time.month, time.day);
  return line;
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
