#include "port/port_driver.h"

#include <type_traits>
#include <utility>

#include "port/shared_library.h"
#include "zkbrimo.h"

namespace brimo::port {

DriverError::DriverError(Kind kind, std::string library, std::string function,
                         std::int32_t port, std::string reason)
    : std::runtime_error(function + " of " + library + ": " + reason),
      kind_(kind),
      library_(std::move(library)),
      function_(std::move(function)),
      port_(port),
      reason_(std::move(reason)) {}

struct LibraryPortDriver::Binding {
  std::string file;
  SharedLibrary library;
  decltype(&ZkPortReadPortUchar) read_uchar = nullptr;
  decltype(&ZkPortReadPortUshort) read_ushort = nullptr;
  decltype(&ZkPortReadPortUlong) read_ulong = nullptr;
  decltype(&ZkPortWritePortUchar) write_uchar = nullptr;
  decltype(&ZkPortWritePortUshort) write_ushort = nullptr;
  decltype(&ZkPortWritePortUlong) write_ulong = nullptr;
  decltype(&ZkPortGetLastFailure) last_failure = nullptr;

  void OpenLibrary(const char* function, std::int32_t port) {
    try {
      library.Load(file);
    } catch (const std::runtime_error& e) {
      throw DriverError(DriverError::Kind::kLibraryNotLoaded, file, function, port, e.what());
    }
    // The status function is optional: a library without it is trusted.
    std::string absent;
    last_failure = reinterpret_cast<decltype(last_failure)>(
        library.Find("ZkPortGetLastFailure", &absent));
  }

  template <typename Function>
  void Bind(Function*& slot, const char* function, std::int32_t port) {
    if (!library.IsLoaded()) OpenLibrary(function, port);
    std::string reason;
    void* address = library.Find(function, &reason);
    if (address == nullptr) {
      throw DriverError(DriverError::Kind::kFunctionMissing, file, function, port, reason);
    }
    slot = reinterpret_cast<Function*>(address);
  }

  void CheckStatus(const char* function, std::int32_t port) const {
    if (last_failure == nullptr) return;
    if (const char* reason = last_failure()) {
      throw DriverError(DriverError::Kind::kAccessFailed, file, function, port, reason);
    }
  }

  template <typename Function, typename... Args>
  auto Call(Function*& slot, const char* function, std::int32_t port, Args... args) {
    if (slot == nullptr) Bind(slot, function, port);
    if constexpr (std::is_void_v<std::invoke_result_t<Function*, std::int32_t, Args...>>) {
      slot(port, args...);
      CheckStatus(function, port);
    } else {
      const auto result = slot(port, args...);
      CheckStatus(function, port);
      return result;
    }
  }
};

LibraryPortDriver::LibraryPortDriver(std::string library_file)
    : binding_(std::make_unique<Binding>()) {
  binding_->file = std::move(library_file);
}

LibraryPortDriver::~LibraryPortDriver() = default;

std::uint8_t LibraryPortDriver::ReadPortUchar(std::int32_t port) {
  return binding_->Call(binding_->read_uchar, "ZkPortReadPortUchar", port);
}

std::uint16_t LibraryPortDriver::ReadPortUshort(std::int32_t port) {
  return binding_->Call(binding_->read_ushort, "ZkPortReadPortUshort", port);
}

std::uint32_t LibraryPortDriver::ReadPortUlong(std::int32_t port) {
  return binding_->Call(binding_->read_ulong, "ZkPortReadPortUlong", port);
}

void LibraryPortDriver::WritePortUchar(std::int32_t port, std::uint8_t value) {
  binding_->Call(binding_->write_uchar, "ZkPortWritePortUchar", port, value);
}

void LibraryPortDriver::WritePortUshort(std::int32_t port, std::uint16_t value) {
  binding_->Call(binding_->write_ushort, "ZkPortWritePortUshort", port, value);
}

void LibraryPortDriver::WritePortUlong(std::int32_t port, std::uint32_t value) {
  binding_->Call(binding_->write_ulong, "ZkPortWritePortUlong", port, value);
}

}  // namespace brimo::port
