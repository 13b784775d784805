// An in-process port driver for tests: records every call, answers reads
// with a set value, and can fail the next call as a real binding would, for
// the function and port of that call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/recorded_call.h"
#include "port/port_driver.h"

class FakePortDriver final : public brimo::port::PortDriver {
 public:
  struct Failure {
    brimo::port::DriverError::Kind kind;
    std::string reason;
  };

  std::vector<RecordedCall> calls;
  std::uint32_t answer = 0;
  std::optional<Failure> fail_next;
  std::function<void()> on_call;  // runs at every call

  std::uint8_t ReadPortUchar(std::int32_t port) override {
    return static_cast<std::uint8_t>(Record("ZkPortReadPortUchar", port, 0));
  }
  std::uint16_t ReadPortUshort(std::int32_t port) override {
    return static_cast<std::uint16_t>(Record("ZkPortReadPortUshort", port, 0));
  }
  std::uint32_t ReadPortUlong(std::int32_t port) override {
    return Record("ZkPortReadPortUlong", port, 0);
  }
  void WritePortUchar(std::int32_t port, std::uint8_t value) override {
    Record("ZkPortWritePortUchar", port, value);
  }
  void WritePortUshort(std::int32_t port, std::uint16_t value) override {
    Record("ZkPortWritePortUshort", port, value);
  }
  void WritePortUlong(std::int32_t port, std::uint32_t value) override {
    Record("ZkPortWritePortUlong", port, value);
  }

 private:
  std::uint32_t Record(const char* function, std::int32_t port, std::uint32_t value) {
    if (on_call) on_call();
    if (fail_next) {
      const Failure failure = *fail_next;
      fail_next.reset();
      throw brimo::port::DriverError(failure.kind, "libzkbrimo.so", function, port,
                                     failure.reason);
    }
    calls.push_back({function, port, value});
    return answer;
  }
};
