// The simulated PC's I/O space: its devices (io_machine.h), a log of the
// latest accesses and a change count, behind one lock. It lives in a file
// that every process of the user maps, so that all Brimo programs of a user
// see one machine: on Linux in the runtime directory ($XDG_RUNTIME_DIR, or
// /run/user/UID), on Windows in the user's local application data. No
// access waits for the lock longer than a second, a holder that no longer
// exists is taken over, and a file cut short under a program fails its
// accesses instead of ending it. Where the file cannot be trusted or made,
// the space is private to the process, and says why.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io_machine.h"

namespace zkbrimo::simulated {

// Raised with every change of the layout or of the devices' state.
inline constexpr std::uint32_t kSpaceVersion = 4;
// The file's name carries the version: builds of different layouts never
// replace each other's file, and each still shares with its own kind.
std::string SpaceFileName();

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

// The process that held the space when an access gave up waiting.
struct SpaceHolder {
  std::int32_t pid = 0;
  std::string program;
  bool stopped = false;  // stopped by a signal, a debugger or Ctrl+Z
};

// "brimo-io (pid 1234)", and ", which is stopped" when it is.
std::string HolderText(const SpaceHolder& holder);

// Why an access gave up after waiting patience for the holder, and what to
// do about it.
std::string HeldText(const SpaceHolder& holder, std::chrono::milliseconds patience);

// An access that was not made: the space's file was cut short under it, or
// another process held the space too long.
class SpaceError : public std::runtime_error {
 public:
  enum class Kind { kCutShort, kHeld };
  SpaceError(Kind kind, const std::string& what, SpaceHolder holder = {})
      : std::runtime_error(what), kind_(kind), holder_(std::move(holder)) {}
  Kind kind() const { return kind_; }
  const SpaceHolder& holder() const { return holder_; }

 private:
  Kind kind_;
  SpaceHolder holder_;
};

struct SpaceLayout;

class IoSpace {
 public:
  // How long an access waits for another's to end before it gives up.
  static constexpr std::chrono::milliseconds kLongestWait{1000};
  // What a window's thread waits at most: it must keep answering.
  static constexpr std::chrono::milliseconds kGlance{20};

  // The user's shared space; a private one when there is no trusted
  // directory for it or the shared one cannot be made. A state file that is
  // not a space of ours is never trusted: a fresh space replaces it, and
  // TakeNotice says why. distrusted: why the file found must be replaced
  // though it looks like a space of ours, or "".
  static std::unique_ptr<IoSpace> OpenUserSpace(const std::string& distrusted = "");
  // A space of this process alone; why says why it is not shared.
  static std::unique_ptr<IoSpace> OpenPrivate(std::string why);

  ~IoSpace();
  IoSpace(const IoSpace&) = delete;
  IoSpace& operator=(const IoSpace&) = delete;

  bool shared() const { return shared_; }
  // The file when shared; why the space is private otherwise, and what the
  // user can do about it.
  const std::string& where() const { return where_; }
  // What was wrong when the space was opened (a state file refused, a
  // directory unusable), the first time it is asked; then "". A private
  // space's notice says how to share the space.
  std::string TakeNotice();

  // One access of 1, 2 or 4 bytes at consecutive ports, low byte first,
  // wholly under the lock, and recorded in the log. The caller has checked
  // that the ports lie within the I/O space. Throws SpaceError; a space
  // whose file was replaced meanwhile (brimo-io sim reset) is followed.
  std::uint32_t Read(std::uint16_t port, int bytes);
  void Write(std::uint16_t port, int bytes, std::uint32_t value);
  // Bytes that arrive on the UART's line, typed in the bench's terminal.
  void ReceiveFromLine(std::string_view bytes, std::chrono::milliseconds patience = kLongestWait);
  // Every device as at power-on, the log and the terminal's bytes empty; in
  // place, so that the processes that use the space see the fresh one.
  void Reset(std::chrono::milliseconds patience = kLongestWait);
  // Runs look with the state, under the lock: keep it short, and let it
  // own nothing (a fault under it leaves it where it is).
  void Examine(const std::function<void(const SpaceState&)>& look,
               std::chrono::milliseconds patience = kLongestWait);
  void CopyState(SpaceState& state, std::chrono::milliseconds patience = kLongestWait);

  // Counts every access and every change; wraps around.
  std::uint32_t ChangeCount() const;
#if !defined(_WIN32)
  // Sleeps until the change count differs from seen, or stop is set,
  // costing next to nothing meanwhile; an accessor pays for a wake-up only
  // when someone waits. stop is looked at every kStopCheck: a wake-up cannot
  // reach a sleeper on a file cut short.
  static constexpr std::chrono::milliseconds kStopCheck{1000};
  void WaitForChange(std::uint32_t seen, const std::atomic<bool>* stop = nullptr) const;
  // Counts a change and wakes every waiter, of every process.
  void WakeWatchers();
#endif

 private:
  IoSpace(SpaceLayout* layout, std::size_t mapped_size, bool shared, std::string where,
          std::string notice);
  // A private space, with the notice that says why (what failed) and what
  // the user can do about it (remedy, or "").
  static std::unique_ptr<IoSpace> PrivateSpace(const std::string& why, const std::string& remedy);
  // Runs work on the state under the lock, guarded against a file cut
  // short; follows a file replaced meanwhile.
  // changes: whether work changes the state, which watchers are told.
  template <typename Work>
  void Access(std::chrono::milliseconds patience, bool changes, Work work);
  bool AccessOnce(std::chrono::milliseconds patience, bool changes,
                  void (*work)(void*, SpaceState&), void* context);
  // Platform part: maps the space that now has this space's file name, when
  // it is another file than the one mapped and a good one.
  bool FollowReplacement();

  // Moves to layout, keeping the one left mapped until the end: a thread
  // may still be looking at it, and its watchers are woken to move too.
  void MoveTo(SpaceLayout* layout, std::uint64_t file_identity);

  std::atomic<SpaceLayout*> layout_;
  std::size_t mapped_size_;
  bool shared_;
  std::string where_;
  std::string notice_;
  std::uint64_t file_identity_ = 0;  // which file is mapped, to tell a replacement
  std::atomic<bool> cut_short_{false};  // the file was cut short under an access
  std::mutex moving_;
  std::vector<SpaceLayout*> left_;  // mapped before a move
};

// What `brimo-io sim reset` does: the user's shared space started afresh, in
// place; or, when it is held by a process that does not let go or its file
// was cut short, replaced by a fresh one without waiting for the lock, which
// the programs that have the old one open follow at their next access. On
// Windows, where a mapped file can be neither cut nor replaced, the held
// space is made fresh in place; its holder keeps the lock until it ends.
struct UserSpaceReset {
  bool reset;          // false when the user has no shared space
  std::string where;   // the file that was reset, or why there is no shared space
  std::string notice;  // what was wrong with the file found, which was replaced, or ""
};
UserSpaceReset ResetUserSpace();

}  // namespace zkbrimo::simulated
