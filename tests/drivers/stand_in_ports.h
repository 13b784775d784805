// A stand-in for the port instructions behind the port helper's seam, for
// tests, fuzzing and the benchmark on machines without port I/O: a 64 KiB
// I/O space of memory, little-endian, with a log of every instruction made.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "port_helper.h"

struct StandInInstruction {
  zkbrimo::Direction direction;
  int bytes;
  std::uint16_t port;
  std::uint32_t value;
  bool operator==(const StandInInstruction&) const = default;
};

class StandInPorts final : public zkbrimo::PortInstructions {
 public:
  // log: where each instruction is recorded, or null for none.
  explicit StandInPorts(std::vector<StandInInstruction>* log = nullptr) : log_(log) {}

  // From now on the kernel refuses every grant with this errno.
  void RefuseGrants(int error) { grant_error_ = error; }

  // The ports asked for, granted or not: each grant's first port and count.
  std::vector<std::pair<std::uint16_t, int>> asked;

  int Grant(std::uint16_t first, int count) override {
    asked.emplace_back(first, count);
    return grant_error_;
  }

  std::uint32_t In(std::uint16_t port, int bytes) override {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint32_t{memory_[port + i]} << (8 * i);
    if (log_ != nullptr) log_->push_back({zkbrimo::Direction::kRead, bytes, port, value});
    return value;
  }

  void Out(std::uint16_t port, int bytes, std::uint32_t value) override {
    for (int i = 0; i < bytes; ++i) memory_[port + i] = static_cast<std::uint8_t>(value >> (8 * i));
    if (log_ != nullptr) log_->push_back({zkbrimo::Direction::kWrite, bytes, port, value});
  }

 private:
  // Three bytes beyond FFFF, so that a stand-in asked for an access the
  // helper should have refused as malformed is not itself the fault.
  std::array<std::uint8_t, 0x10000 + 3> memory_{};
  std::vector<StandInInstruction>* log_;
  int grant_error_ = 0;
};
