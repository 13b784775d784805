// The hex digit that a bench window's seven-segment pattern shows, for tests
// that read the POST digits back: the inverse of brimo::bench::SegmentsOf.
#pragma once

#include <cstdint>
#include <optional>

#include "bench_model.h"

namespace brimo::bench {

// nullopt for a pattern that is no hex digit.
inline std::optional<int> HexDigitOf(std::uint8_t segments) {
  for (int digit = 0; digit < 16; ++digit) {
    if (SegmentsOf(digit) == segments) return digit;
  }
  return std::nullopt;
}

}  // namespace brimo::bench
