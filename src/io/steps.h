// The accesses a command line or a script asks for, as steps checked
// whole before the first of them is carried out.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "port/port_transfer.h"

namespace brimo::io {

// One command: a script line, or the command given on the command line.
struct Step {
  enum class Kind : std::uint8_t { kRead, kWrite, kExpect, kSleep };

  Kind kind;
  port::TransferWidth width;
  std::uint16_t port;
  // read: how many accesses, at consecutive ports of the width.
  std::uint32_t count;
  // expect: the value the read must give in the bits of the mask.
  std::uint32_t expected;
  std::uint32_t mask;
  // write: the bits written, in order, each with an access of its own.
  std::vector<std::uint32_t> values;
  // sleep
  std::chrono::microseconds pause;
  // The script line, from 1; 0 for the command line.
  int line;
};

// The command names that make a step.
bool IsStepCommand(std::string_view word);

// Reads the words of one command, its name first, as a step; throws
// InputError (UsageError where the words do not have the command's shape).
// Every number must read whole, every access must lie inside the I/O space.
Step ParseStep(std::span<const std::string_view> words, int line);

}  // namespace brimo::io
