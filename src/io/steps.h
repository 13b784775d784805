// The accesses a command line or a script asks for, as steps checked
// whole before the first of them is carried out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "io/arguments.h"

namespace brimo::io {

// One command: a script line, or the command given on the command line.
struct Step {
  enum class Kind : std::uint8_t { kRead, kWrite, kExpect, kWait, kSleep };

  Kind kind;
  port::TransferWidth width;
  std::uint16_t port;
  // read: how many accesses, at consecutive ports of the width.
  std::uint32_t count;
  // write: the bits written, in order, each with an access of its own.
  std::vector<std::uint32_t> values;
  // expect, wait: the value the read must give in the bits of the mask;
  // a masked write: the bits that replace those of the mask.
  std::uint32_t expected;
  std::uint32_t mask;
  // Whether the words gave the mask: a masked write reads the port first.
  bool masked;
  // sleep: the pause; wait: the time from one read to the next.
  std::chrono::microseconds pause;
  // wait: how long it reads before it gives up.
  std::chrono::microseconds timeout;
  // A read of a log replayed to verify it: the value it gave when logged.
  std::optional<std::uint32_t> logged_value;
  // The script line, from 1; 0 for the command line.
  int line;
};

// Each reads the words of its command, name first, as a step; throws
// InputError (UsageError where the words do not have the command's shape).
// Every number must read whole, every access must lie inside the I/O space.
Step ParseRead(CommandWords& words, int line);
Step ParseWrite(CommandWords& words, int line);
Step ParseExpect(CommandWords& words, int line);
Step ParseWait(CommandWords& words, int line);
Step ParseSleep(CommandWords& words, int line);

}  // namespace brimo::io
