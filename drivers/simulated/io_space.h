// The simulated PC's I/O space: its devices (io_machine.h), a log of the
// latest accesses and a change count, behind one lock. On Linux, with
// $XDG_RUNTIME_DIR set, it lives in a file there that every process of the
// user maps, so that all Brimo programs of a user see one machine: the
// lock is a robust process-shared mutex, so a process that dies holding it
// never locks out the others. Without $XDG_RUNTIME_DIR, and on Windows, it is
// private to the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "io_machine.h"

namespace zkbrimo::simulated {

// The file's name in $XDG_RUNTIME_DIR.
inline constexpr const char* kSpaceFileName = "brimo-io-space";

inline constexpr std::size_t kAccessLogSize = 256;
inline constexpr std::size_t kProgramNameSize = 16;

struct AccessRecord {
  std::int64_t time_ns;  // since 1970-01-01 00:00 UTC
  std::int32_t pid;
  std::uint32_t value;
  std::uint16_t port;
  std::uint8_t bytes;  // 1, 2 or 4
  std::uint8_t write;  // 1 for a write, 0 for a read
  std::array<char, kProgramNameSize> program;  // the process's name, NUL-padded
};

// Everything a viewer copies out of the space.
struct SpaceState {
  MachineState machine;
  std::uint64_t access_total;                 // accesses since the space was started
  std::array<AccessRecord, kAccessLogSize> log;  // access n is at log[n % kAccessLogSize]
  std::uint32_t lock_recoveries;  // times a process died while it held the space
  // Times the space was started afresh in place: a viewer forgets what it
  // showed, however many accesses the fresh space has had since.
  std::uint32_t resets;
};

// The lock could not be taken: its memory is not a lock any more.
class SpaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SpaceLayout;

class IoSpace {
 public:
  // The user's shared space; a private one when there is no
  // $XDG_RUNTIME_DIR or the shared one cannot be made. A state file that is
  // not a space of ours is never trusted: a fresh space replaces it, and
  // TakeNotice says why. distrusted: why the file found must be replaced
  // though it looks like a space of ours (its lock is broken), or "".
  static std::unique_ptr<IoSpace> OpenUserSpace(const std::string& distrusted = "");
  // A space of this process alone; why says why it is not shared.
  static std::unique_ptr<IoSpace> OpenPrivate(std::string why);

  ~IoSpace();
  IoSpace(const IoSpace&) = delete;
  IoSpace& operator=(const IoSpace&) = delete;

  bool shared() const { return shared_; }
  // The file when shared; why the space is private otherwise.
  const std::string& where() const { return where_; }
  // What was wrong when the space was opened (a state file refused, a
  // runtime directory unusable), the first time it is asked; then "".
  std::string TakeNotice();

  // One access of 1, 2 or 4 bytes at consecutive ports, low byte first,
  // wholly under the lock, and recorded in the log. The caller has checked
  // that the ports lie within the I/O space. Throws SpaceError.
  std::uint32_t Read(std::uint16_t port, int bytes);
  void Write(std::uint16_t port, int bytes, std::uint32_t value);
  // Bytes that arrive on the UART's line, typed in the bench's terminal.
  void ReceiveFromLine(std::string_view bytes);
  // Every device as at power-on, the log and the terminal's bytes empty; in
  // place, so that the processes that use the space see the fresh one.
  void Reset();
  // Runs look with the state, under the lock: keep it short.
  void Examine(const std::function<void(const SpaceState&)>& look) const;
  void CopyState(SpaceState& state) const;

  // Counts every access and every change; wraps around.
  std::uint32_t ChangeCount() const;
#if !defined(_WIN32)
  // Sleeps until the change count differs from seen, costing nothing
  // meanwhile; an accessor pays for a wake-up only when someone waits.
  void WaitForChange(std::uint32_t seen) const;
  // Counts a change and wakes every waiter, of every process.
  void WakeWatchers();
#endif

 private:
  IoSpace(SpaceLayout* layout, std::size_t mapped_size, bool shared, std::string where,
          std::string notice);
  void CountChange();

  SpaceLayout* layout_;
  std::size_t mapped_size_;
  bool shared_;
  std::string where_;
  std::string notice_;
};

// What `brimo-io sim reset` does: the user's shared space started afresh, in
// place; or, when its lock is broken, replaced by a fresh one, which the
// programs that have the broken one open see once they are started again.
struct UserSpaceReset {
  bool reset;          // false when the user has no shared space
  std::string where;   // the file that was reset, or why there is no shared space
  std::string notice;  // what was wrong with the file found, which was replaced, or ""
};
UserSpaceReset ResetUserSpace();

}  // namespace zkbrimo::simulated
