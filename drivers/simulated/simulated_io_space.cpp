// A port driver over a simulated I/O space, for machines without port access
// or without the privilege for it. It behaves like a small ISA PC:
//
//   70..71   the CMOS clock: write a register index to 70, read it from 71;
//            the clock registers give the local time in BCD
//   300..31F a 32-byte read/write register bank (a prototyping card)
//   378..37A a parallel port: data latch, status and control registers
//   elsewhere nothing answers: reads give all ones, writes vanish
//
// The devices are eight bits wide, so a word or double word access is
// carried out as consecutive byte accesses, low byte first, as the bus does
// for an 8-bit card.
#include <array>
#include <cstdint>
#include <ctime>

#include "driver_status.h"
#include "zkbrimo.h"

namespace {

constexpr std::uint16_t kRegisterBankFirst = 0x300;
constexpr std::uint16_t kRegisterBankLast = 0x31F;

constexpr std::uint16_t kParallelData = 0x378;
constexpr std::uint16_t kParallelStatus = 0x379;
constexpr std::uint16_t kParallelControl = 0x37A;
// Printer ready: not busy, no acknowledge pulse, paper present, selected,
// no error; the reserved low bits read as ones.
constexpr std::uint8_t kParallelStatusReady = 0xDF;
// Bits 6 and 7 of the control register do not exist and read as ones; bit 5
// turns the data lines around so that reading them sees the (undriven) cable.
constexpr std::uint8_t kControlWritable = 0x3F;
constexpr std::uint8_t kControlReverse = 0x20;
// After reset: printer not held in reset, printer selected.
constexpr std::uint8_t kControlAfterReset = 0x0C;

constexpr std::uint16_t kCmosIndex = 0x70;
constexpr std::uint16_t kCmosData = 0x71;
constexpr std::uint8_t kCmosIndexMask = 0x7F;  // bit 7 masks the NMI

constexpr std::uint8_t kFloatingBus = 0xFF;

std::tm LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }

class CmosClock {
 public:
  void SelectRegister(std::uint8_t index) { index_ = index & kCmosIndexMask; }

  std::uint8_t Read() const {
    const std::tm local = LocalTime();
    switch (index_) {
      case 0x00: return Bcd(local.tm_sec % 60);
      case 0x02: return Bcd(local.tm_min);
      case 0x04: return Bcd(local.tm_hour);
      case 0x06: return Bcd(local.tm_wday + 1);
      case 0x07: return Bcd(local.tm_mday);
      case 0x08: return Bcd(local.tm_mon + 1);
      case 0x09: return Bcd(local.tm_year % 100);
      case 0x32: return Bcd(19 + local.tm_year / 100);
      case 0x0A: return 0x26;  // 32.768 kHz time base, no update in progress
      case 0x0B: return 0x02;  // 24-hour mode, BCD
      case 0x0C: return 0x00;  // no interrupt pending
      case 0x0D: return 0x80;  // battery good
      default: return ram_[index_];
    }
  }

  // The clock and status registers follow the host's clock; the rest is
  // battery-backed RAM.
  void Write(std::uint8_t value) {
    if (IsClockRegister(index_)) return;
    ram_[index_] = value;
  }

 private:
  static bool IsClockRegister(std::uint8_t index) {
    return index == 0x00 || index == 0x02 || index == 0x04 || (index >= 0x06 && index <= 0x0D) ||
           index == 0x32;
  }

  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 128> ram_{};
};

class SimulatedIoSpace {
 public:
  std::uint8_t ReadByte(std::uint16_t port) const {
    if (port >= kRegisterBankFirst && port <= kRegisterBankLast) {
      return register_bank_[port - kRegisterBankFirst];
    }
    switch (port) {
      case kParallelData:
        return (parallel_control_ & kControlReverse) != 0 ? kFloatingBus : parallel_data_;
      case kParallelStatus: return kParallelStatusReady;
      case kParallelControl: return static_cast<std::uint8_t>(parallel_control_ | ~kControlWritable);
      case kCmosData: return cmos_.Read();
      default: return kFloatingBus;
    }
  }

  void WriteByte(std::uint16_t port, std::uint8_t value) {
    if (port >= kRegisterBankFirst && port <= kRegisterBankLast) {
      register_bank_[port - kRegisterBankFirst] = value;
      return;
    }
    switch (port) {
      case kParallelData: parallel_data_ = value; break;
      case kParallelControl: parallel_control_ = value & kControlWritable; break;
      case kCmosIndex: cmos_.SelectRegister(value); break;
      case kCmosData: cmos_.Write(value); break;
      default: break;
    }
  }

  // Returns all ones (of the width) when the access is refused.
  std::uint32_t Read(std::int32_t port, int bytes) const {
    zkbrimo::ClearFailure();
    std::uint32_t value = 0;
    if (!zkbrimo::AccessWithinIoSpace(port, bytes)) return ~value >> (32 - 8 * bytes);
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint32_t{ReadByte(static_cast<std::uint16_t>(port + i))} << (8 * i);
    }
    return value;
  }

  void Write(std::int32_t port, int bytes, std::uint32_t value) {
    zkbrimo::ClearFailure();
    if (!zkbrimo::AccessWithinIoSpace(port, bytes)) return;
    for (int i = 0; i < bytes; ++i) {
      WriteByte(static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }

 private:
  std::array<std::uint8_t, kRegisterBankLast - kRegisterBankFirst + 1> register_bank_{};
  std::uint8_t parallel_data_ = 0;
  std::uint8_t parallel_control_ = kControlAfterReset;
  CmosClock cmos_;
};

SimulatedIoSpace io_space;

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return static_cast<uint8_t>(io_space.Read(port, 1));
}

ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return static_cast<uint16_t>(io_space.Read(port, 2));
}

ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) {
  return io_space.Read(port, 4);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  io_space.Write(port, 1, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  io_space.Write(port, 2, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  io_space.Write(port, 4, value);
}

}  // extern "C"
