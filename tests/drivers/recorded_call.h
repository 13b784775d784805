// One call a test driver saw.
#pragma once

#include <cstdint>
#include <string>

struct RecordedCall {
  const char* function;
  std::int32_t port;
  std::uint32_t value;  // what a write passed; 0 for reads

  bool operator==(const RecordedCall& other) const {
    return std::string(function) == other.function && port == other.port &&
           value == other.value;
  }
};
