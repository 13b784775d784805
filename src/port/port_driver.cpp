#include "port/port_driver.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "port/driver_choice.h"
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
  std::optional<SharedLibrary> library;
  decltype(&ZkPortReadPortUchar) read_uchar = nullptr;
  decltype(&ZkPortReadPortUshort) read_ushort = nullptr;
  decltype(&ZkPortReadPortUlong) read_ulong = nullptr;
  decltype(&ZkPortWritePortUchar) write_uchar = nullptr;
  decltype(&ZkPortWritePortUshort) write_ushort = nullptr;
  decltype(&ZkPortWritePortUlong) write_ulong = nullptr;
  decltype(&ZkPortGetLastFailure) last_failure = nullptr;

  void OpenLibrary(const char* function, std::int32_t port) {
    try {
      library.emplace().Load(file);
    } catch (const LibraryNotFound& e) {
      library.reset();
      // The user may not know that there is a simulated PC to choose.
      std::string reason = e.what();
      if (const std::string hint = SimulatedDriverHint(); !hint.empty()) reason += "; " + hint;
      throw DriverError(DriverError::Kind::kLibraryNotLoaded, file, function, port, reason);
    } catch (const std::runtime_error& e) {
      library.reset();
      throw DriverError(DriverError::Kind::kLibraryNotLoaded, file, function, port, e.what());
    }
    // The status function is optional: a library without it is trusted.
    std::string absent;
    last_failure = reinterpret_cast<decltype(last_failure)>(
        library->Find("ZkPortGetLastFailure", &absent));
  }

  // Forgets every function found, and unloads the library.
  void LetGo() {
    read_uchar = nullptr;
    read_ushort = nullptr;
    read_ulong = nullptr;
    write_uchar = nullptr;
    write_ushort = nullptr;
    write_ulong = nullptr;
    last_failure = nullptr;
    library.reset();
  }

  template <typename Function>
  void Bind(Function*& slot, const char* function, std::int32_t port) {
    if (!library) OpenLibrary(function, port);
    std::string reason;
    void* address = library->Find(function, &reason);
    if (address == nullptr) {
      LetGo();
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

  // The driver's own failures are to be reported through its status
  // function; one that throws instead has stopped somewhere inside the
  // access, which may or may not have reached the port.
  template <typename Function, typename... Args>
  auto CallDriver(Function* slot, const char* function, std::int32_t port, Args... args) {
    try {
      return slot(port, args...);
    } catch (const std::exception& e) {
      throw DriverError(DriverError::Kind::kDriverFailed, file, function, port, e.what());
    } catch (...) {
      throw DriverError(DriverError::Kind::kDriverFailed, file, function, port,
                        "it threw something that is not an exception");
    }
  }

  template <typename Function, typename... Args>
  auto Call(Function*& slot, const char* function, std::int32_t port, Args... args) {
    if (slot == nullptr) Bind(slot, function, port);
    if constexpr (std::is_void_v<std::invoke_result_t<Function*, std::int32_t, Args...>>) {
      CallDriver(slot, function, port, args...);
      CheckStatus(function, port);
    } else {
      const auto result = CallDriver(slot, function, port, args...);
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
