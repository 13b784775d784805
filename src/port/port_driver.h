// The six port accesses of a port driver, its optional run of steps, and the
// binding of the port driver library that provides them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimo::port {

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

// One step of a run of accesses (port_steps.h).
struct PortStep {
  enum class Kind { kRead, kWrite, kExpect, kPause };
  Kind kind;
  int bytes = 0;           // 1, 2 or 4; not used by a pause
  std::int32_t port = 0;   // not used by a pause
  std::uint32_t value = 0;  // write: the value; expect: the value wanted under mask
  std::uint32_t mask = 0;   // expect: the bits compared
  // pause: until this long after the previous step's time.
  std::chrono::microseconds pause{0};
};

struct PortStepResult {
  std::uint32_t value = 0;  // what a read or an expect read; 0 otherwise
  // When the access was made, or when the pause ended.
  std::chrono::system_clock::time_point time;
  bool operator==(const PortStepResult&) const = default;
};

// The driver's run function takes at most this many steps per call, no
// pause longer than the longest, and stops of its own accord after about
// the time limit (DriverRun::End::kTimeUp).
inline constexpr std::size_t kMostStepsPerCall = 4096;
inline constexpr auto kLongestPausePerCall = std::chrono::microseconds(20000);
inline constexpr auto kRunTimeLimit = std::chrono::microseconds(20000);

// What one call of the driver's run function made.
struct DriverRun {
  enum class End { kDone, kMismatch, kFailed, kTimeUp };
  End end;
  std::size_t completed;  // steps made before the one that stopped the call
  // One per step made; for kMismatch one more, the expect's.
  std::vector<PortStepResult> results;
  std::optional<DriverError> failure;  // kFailed: why
};

// One port access of one width per call. A call that cannot be made or that
// the driver reports as failed throws DriverError.
class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // Makes steps through the driver's own run function: at most
  // kMostStepsPerCall, each pause 1 microsecond to kLongestPausePerCall.
  // nullopt when the driver has none, and the six functions are to make
  // them one by one; this default has none. Throws DriverError when the
  // library cannot be loaded.
  virtual std::optional<DriverRun> RunSteps(const std::vector<PortStep>& steps);
  // Whether RunSteps makes runs through the driver's own run function.
  // Throws DriverError when the library cannot be loaded.
  virtual bool RunsStepsItself() { return false; }
  virtual std::uint8_t ReadPortUchar(std::int32_t port) = 0;
  virtual std::uint16_t ReadPortUshort(std::int32_t port) = 0;
  virtual std::uint32_t ReadPortUlong(std::int32_t port) = 0;
  virtual void WritePortUchar(std::int32_t port, std::uint8_t value) = 0;
  virtual void WritePortUshort(std::int32_t port, std::uint16_t value) = 0;
  virtual void WritePortUlong(std::int32_t port, std::uint32_t value) = 0;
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
// status function, it is asked after every call. The run function is
// optional: looked up on the first run, as the status function is.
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
  std::optional<DriverRun> RunSteps(const std::vector<PortStep>& steps) override;
  bool RunsStepsItself() override;

 private:
  struct Binding;
  std::unique_ptr<Binding> binding_;
};

}  // namespace brimo::port
