// Any text at all: reading never fails and never gives a non-finite number,
// the Dec conversion is idempotent, the Hex conversion is idempotent on its
// own output from the second application on, and every narrowing agrees
// with an independent rounding (the FPU's own round-half-to-even).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port/number_text.h"

namespace {

using namespace brimo::port;

void Require(bool property) {
  if (!property) std::abort();
}

bool InRange(double rounded, double lowest, double highest) {
  return rounded >= lowest && rounded <= highest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double number = NumberFromText(text);
  Require(std::isfinite(number));

  const std::string dec = DecimalText(number);
  Require(DecimalText(NumberFromText(dec)) == dec);

  const double rounded = std::nearbyint(number);
  if (!InRange(rounded, -2147483648.0, 2147483647.0)) {
    try {
      ToInt32(number);
      std::abort();
    } catch (const OverflowError&) {
    }
    try {
      HexText(number);
      std::abort();
    } catch (const OverflowError&) {
    }
    return 0;
  }
  const std::int32_t value = ToInt32(number);
  Require(value == static_cast<std::int32_t>(rounded));

  const std::string hex = HexText(NumberFromText(HexText(number)));
  Require(HexText(NumberFromText(hex)) == hex);
  Require(hex == HexText(static_cast<std::int32_t>(NumberFromText(hex))));

  try {
    Require(ToUInt8(value) == value);
  } catch (const OverflowError&) {
    Require(!InRange(value, 0, 255));
  }
  try {
    Require(ToUInt16(value) == value);
  } catch (const OverflowError&) {
    Require(!InRange(value, 0, 65535));
  }
  return 0;
}
