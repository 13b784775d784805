// Steps and what to read from runs of them, for the tests of runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "port/port_steps.h"

namespace brimo::port {

inline PortStep ReadStep(int bytes, std::int32_t port) { return {PortStep::Kind::kRead, bytes, port}; }
inline PortStep WriteStep(int bytes, std::int32_t port, std::uint32_t value) {
  return {PortStep::Kind::kWrite, bytes, port, value};
}
inline PortStep ExpectStep(int bytes, std::int32_t port, std::uint32_t value, std::uint32_t mask) {
  return {PortStep::Kind::kExpect, bytes, port, value, mask};
}
inline PortStep PauseStep(std::chrono::microseconds pause) {
  return {PortStep::Kind::kPause, 0, 0, 0, 0, pause};
}

inline const std::function<bool()> kNeverStop = [] { return false; };

inline std::vector<std::uint32_t> Values(const StepsRun& run) {
  std::vector<std::uint32_t> values;
  for (const PortStepResult& result : run.results) values.push_back(result.value);
  return values;
}

// How many steps each call of a driver's run function was given.
inline std::vector<std::size_t> CallSizes(const std::vector<std::vector<PortStep>>& calls) {
  std::vector<std::size_t> sizes;
  for (const auto& call : calls) sizes.push_back(call.size());
  return sizes;
}

}  // namespace brimo::port
