// The six port accesses of a port driver, and the binding of the port driver
// library that provides them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace brimo::port {

// One port access of one width per call. A call that cannot be made or that
// the driver reports as failed throws DriverError.
class PortDriver {
 public:
  virtual ~PortDriver() = default;
  virtual std::uint8_t ReadPortUchar(std::int32_t port) = 0;
  virtual std::uint16_t ReadPortUshort(std::int32_t port) = 0;
  virtual std::uint32_t ReadPortUlong(std::int32_t port) = 0;
  virtual void WritePortUchar(std::int32_t port, std::uint8_t value) = 0;
  virtual void WritePortUshort(std::int32_t port, std::uint16_t value) = 0;
  virtual void WritePortUlong(std::int32_t port, std::uint32_t value) = 0;
};

class DriverError : public std::runtime_error {
 public:
  enum class Kind {
    kLibraryNotLoaded,  // no port access happened
    kFunctionMissing,   // no port access happened
    kAccessFailed,      // the driver reports the access failed
    kDriverFailed,      // the driver's function threw: whether the port was
                        // accessed is unknown
  };

  DriverError(Kind kind, std::string library, std::string function, std::int32_t port,
              std::string reason);

  Kind kind() const noexcept { return kind_; }
  const std::string& library() const noexcept { return library_; }
  const std::string& function() const noexcept { return function_; }
  std::int32_t port() const noexcept { return port_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  Kind kind_;
  std::string library_;
  std::string function_;
  std::int32_t port_;
  std::string reason_;
};

// The driver library's file name, found through the platform's library
// search.
#if defined(_WIN32)
inline constexpr const char* kPortDriverLibrary = "zkbrimo.dll";
#else
inline constexpr const char* kPortDriverLibrary = "libzkbrimo.so";
#endif

// Binds a port driver library at run time. Nothing is loaded until the first
// call; a library that fails to load, or that lacks the function called, is
// let go again, so that the next call loads the file afresh (a library
// replaced meanwhile is then found whole). Each of the six functions is
// looked up on its own first call and kept. When the library exports the
// status function, it is asked after every call.
class LibraryPortDriver final : public PortDriver {
 public:
  explicit LibraryPortDriver(std::string library_file = kPortDriverLibrary);
  ~LibraryPortDriver() override;
  LibraryPortDriver(const LibraryPortDriver&) = delete;
  LibraryPortDriver& operator=(const LibraryPortDriver&) = delete;

  std::uint8_t ReadPortUchar(std::int32_t port) override;
  std::uint16_t ReadPortUshort(std::int32_t port) override;
  std::uint32_t ReadPortUlong(std::int32_t port) override;
  void WritePortUchar(std::int32_t port, std::uint8_t value) override;
  void WritePortUshort(std::int32_t port, std::uint16_t value) override;
  void WritePortUlong(std::int32_t port, std::uint32_t value) override;

 private:
  struct Binding;
  std::unique_ptr<Binding> binding_;
};

}  // namespace brimo::port
