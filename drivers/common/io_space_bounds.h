// The I/O space of an x86 PC: 64 KiB of ports, 0 to FFFF. An access that
// would run past its end is refused by every driver and by the port helper's
// protocol, never wrapped onto a low port.
#pragma once

#include <cstdint>

namespace zkbrimo {

inline constexpr std::uint32_t kLastPort = 0xFFFF;

// Whether an access of bytes is one of a byte, a word or a double word.
constexpr bool ValidWidth(int bytes) { return bytes == 1 || bytes == 2 || bytes == 4; }

// All ones of an access of bytes (1, 2 or 4): the widest value it holds,
// and what a refused read gives.
constexpr std::uint32_t WidthMask(int bytes) {
  return bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1;
}

// Whether every port of an access of bytes (1, 2 or 4) at port lies in the
// I/O space.
constexpr bool FitsInIoSpace(std::uint32_t port, int bytes) {
  return std::uint64_t{port} + static_cast<std::uint64_t>(bytes) - 1 <= kLastPort;
}

}  // namespace zkbrimo
