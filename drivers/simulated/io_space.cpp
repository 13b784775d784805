/*
 * Carries each port access and viewer look into the shared space's state, one at a time under the
 * space's lock, and records reads and writes in a rolling log. Read, Write, ReceiveFromLine,
 * Reset, Examine and CopyState each hand a lambda to Access. Access runs it through AccessOnce
 * inside Guarded, so that a fault on a cut file fails the access instead of ending the process.
 * After such a fault, cut_short_ stays set until FollowReplacement maps a fresh file and MoveTo
 * swaps it in. Old mappings stay in left_ until the destructor.
 */
#include "io_space.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

void Record(SpaceState& state, std::uint16_t port, int bytes, std::uint32_t value, bool write) {
  const ProcessIdentity& process = CurrentProcess();
  // The log is a ring: once kAccessLogSize records exist, each new one overwrites the oldest, so
  // access 300 lands in slot 300 % 256 = 44.
  AccessRecord& record = state.log[state.access_total % kAccessLogSize];
  record.time_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  record.pid = process.pid;
  record.value = value;
  record.port = port;
  record.bytes = static_cast<std::uint8_t>(bytes);
  record.write = write ? 1 : 0;
  record.program = process.program;
  ++state.access_total;
}

void ResetState(SpaceState& state) {
  // Value-initializing zeroes the log, the counters and the state before the devices get their
  // power-on values.
  state = SpaceState{};
  ResetMachine(state.machine);
}

void CountChange(SpaceLayout& layout) {
  // The count goes up before the flag is read. The plain load keeps accessors from writing the
  // shared flag when nobody watches, and the exchange clears the flag so that only one accessor
  // pays for the wake-up.
  layout.changes.fetch_add(1);
  // A viewer raises the flag before it looks at the count and sleeps; so
  // either it sees this change or this sees its flag.
  if (layout.watching.load() != 0 && layout.watching.exchange(0) != 0) WakeWaiters(layout);
}

std::string CutShortText(const std::string& where) {
  return "the simulated I/O space's file " + where +
         " was cut short while this program used it, so this access was not made: brimo-io sim "
         "reset starts the space afresh";
}

}  // namespace

std::string HolderText(const SpaceHolder& holder) {
  const std::string who = holder.program.empty() ? std::string("a program") : holder.program;
  return who + " (pid " + std::to_string(holder.pid) + ")" +
         (holder.stopped ? ", which is stopped" : "");
}

std::string HeldText(const SpaceHolder& holder, std::chrono::milliseconds patience) {
  std::string text = "the simulated I/O space is held by " + HolderText(holder) +
                     ", so this access was not made after a wait of " +
                     std::to_string(patience.count()) + " ms: ";
  const std::string pid = std::to_string(holder.pid);
  if (holder.stopped) {
    text += "let it go on (kill -CONT " + pid + ") or end it, ";
  } else {
    text += "end it, ";
  }
  return text + "or start the space afresh with brimo-io sim reset";
}

std::unique_ptr<IoSpace> IoSpace::PrivateSpace(const std::string& why,
                                               const std::string& remedy) {
  // The remedy follows the reason as its own sentence, and is left out when empty.
  const std::string then = remedy.empty() ? "" : ". " + remedy;
  auto space = OpenPrivate(why + then);
  space->notice_ = why +
                   ": this program uses a simulated I/O space of its own, which no other "
                   "program sees" +
                   then;
  return space;
}

std::string SpaceFileName() { return "brimo-io-space-" + std::to_string(kSpaceVersion); }

void InitializeLayout(SpaceLayout& layout) {
  std::memcpy(layout.magic, kSpaceMagic, sizeof layout.magic);
  layout.version = kSpaceVersion;
  layout.size = sizeof(SpaceLayout);
  layout.lock_size = sizeof(SpaceLock);
  // An owner of zero marks the lock as free; LockSpace takes it by swapping its thread id into
  // that word.
  layout.lock.owner.store(0);
  ResetState(layout.state);
}

std::string LayoutProblem(const SpaceLayout& layout) {
  if (std::memcmp(layout.magic, kSpaceMagic, sizeof layout.magic) != 0) {
    return "does not begin with the mark of a Brimo I/O space";
  }
  if (layout.version != kSpaceVersion) {
    return "is of version " + std::to_string(layout.version) + ", not " +
           std::to_string(kSpaceVersion);
  }
  // The size checks catch builds that share a version number but lay the structures out
  // differently.
  if (layout.size != sizeof(SpaceLayout)) {
    return "was made by a program of another build (a layout of " + std::to_string(layout.size) +
           " bytes, not " + std::to_string(sizeof(SpaceLayout)) + ")";
  }
  if (layout.lock_size != sizeof(SpaceLock)) {
    return "was made by a program of another build (a lock of " + std::to_string(layout.lock_size) +
           " bytes, not " + std::to_string(sizeof(SpaceLock)) + ")";
  }
  // An empty text means the layout can be used.
  return "";
}

IoSpace::IoSpace(SpaceLayout* layout, std::size_t mapped_size, bool shared, std::string where,
                 std::string notice)
    : layout_(layout),
      mapped_size_(mapped_size),
      shared_(shared),
      where_(std::move(where)),
      notice_(std::move(notice)) {}

IoSpace::~IoSpace() {
  ReleaseLayout(layout_.load(), mapped_size_);
  for (SpaceLayout* left : left_) ReleaseLayout(left, mapped_size_);
}

std::string IoSpace::TakeNotice() { return std::exchange(notice_, std::string()); }

bool IoSpace::AccessOnce(std::chrono::milliseconds patience, bool changes,
                         void (*work)(void*, SpaceState&), void* context) {
  // The layout is loaded once, so the whole access uses one mapping even if MoveTo swaps layout_
  // meanwhile.
  SpaceLayout& layout = *layout_.load(std::memory_order_acquire);
  auto locked = [&] {
    LockSpace(layout, patience);
    work(context, layout.state);
    UnlockSpace(layout);
    // The lock is released before the change is counted, so the watchers' wake-up does not
    // lengthen the hold.
    if (changes) CountChange(layout);
  };
  if (Guarded(locked)) return true;
  // Later accesses first try to follow a replacement, and fail with kCutShort when there is none.
  cut_short_.store(true);
  // What is left of the file may still hold the lock, taken by this thread.
  auto release = [&] { ReleaseIfHeld(layout); };
  Guarded(release);
  return false;
}

template <typename Work>
void IoSpace::Access(std::chrono::milliseconds patience, bool changes, Work work) {
  // Turns the typed Work into a function pointer and context, which AccessOnce and the platform's
  // guard can take.
  const auto run = [](void* context, SpaceState& state) { (*static_cast<Work*>(context))(state); };
  if (!cut_short_.load(std::memory_order_relaxed) || FollowReplacement()) {
    try {
      if (AccessOnce(patience, changes, run, &work)) return;
    } catch (const SpaceError&) {
      // Held too long; unless sim reset has put a fresh space in its place.
      if (!FollowReplacement()) throw;
      if (AccessOnce(patience, changes, run, &work)) return;
    }
    // A fresh file may already have taken the place of the one cut short.
    if (FollowReplacement() && AccessOnce(patience, changes, run, &work)) return;
  }
  throw SpaceError(SpaceError::Kind::kCutShort, CutShortText(where_));
}

void IoSpace::MoveTo(SpaceLayout* layout, std::uint64_t file_identity) {
  // The old mapping is not unmapped here, because another thread may be in the middle of an access
  // on it.
  SpaceLayout* left = layout_.exchange(layout);
  left_.push_back(left);
  file_identity_ = file_identity;
  cut_short_.store(false);
  // A watcher asleep on the old count wakes, and looks at the new one.
  auto wake = [left] {
    left->changes.fetch_add(1);
    WakeWaiters(*left);
  };
  // Guarded, because the old file may be the one that was cut short, and bumping its count would
  // then fault.
  Guarded(wake);
}

std::uint32_t IoSpace::Read(std::uint16_t port, int bytes) {
  std::uint32_t value = 0;
  Access(kLongestWait, true, [&](SpaceState& state) {
    // Cleared here as well, because the work may run a second time after a follow, and leftover
    // bits would mix in.
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The bytes are joined low byte first. For a 2-byte read at 0x378 that gives 0x12 and then
      // 0x34, the result is 0x3412.
      value |= std::uint32_t{ReadByte(state.machine, static_cast<std::uint16_t>(port + i))}
               << (8 * i);
    }
    Record(state, port, bytes, value, false);
  });
  return value;
}

void IoSpace::Write(std::uint16_t port, int bytes, std::uint32_t value) {
  Access(kLongestWait, true, [&](SpaceState& state) {
    for (int i = 0; i < bytes; ++i) {
      // Byte i is value shifted right by 8·i and truncated, so 0x3412 sends 0x12 to port and 0x34
      // to port+1. The log keeps the whole value.
      WriteByte(state.machine, static_cast<std::uint16_t>(port + i),
                static_cast<std::uint8_t>(value >> (8 * i)));
    }
    Record(state, port, bytes, value, true);
  });
}

void IoSpace::ReceiveFromLine(std::string_view bytes, std::chrono::milliseconds patience) {
  Access(patience, true, [&](SpaceState& state) {
    for (const char byte : bytes) {
      simulated::ReceiveFromLine(state.machine, static_cast<std::uint8_t>(byte));
    }
  });
}

void IoSpace::Reset(std::chrono::milliseconds patience) {
  Access(patience, true, [](SpaceState& state) {
    // Kept across ResetState and raised by one, so a viewer sees that a reset happened even though
    // access_total starts again at zero.
    const std::uint32_t resets = state.resets;
    ResetState(state);
    state.resets = resets + 1;
  });
}

void IoSpace::Examine(const std::function<void(const SpaceState&)>& look,
                      std::chrono::milliseconds patience) {
  // changes is false, so looks and copies never bump the change count and never wake a watcher.
  Access(patience, false, [&look](const SpaceState& state) { look(state); });
}

void IoSpace::CopyState(SpaceState& state, std::chrono::milliseconds patience) {
  Access(patience, false, [&state](const SpaceState& shared) { state = shared; });
}

std::uint32_t IoSpace::ChangeCount() const {
  std::uint32_t count = 0;
  auto load = [&] { count = layout_.load()->changes.load(); };
  // When the mapping faults, the count stays 0.
  Guarded(load);
  return count;
}

UserSpaceReset ResetUserSpace() {
  std::unique_ptr<IoSpace> space = IoSpace::OpenUserSpace();
  // With no trusted directory the space is private, and there is nothing shared to reset.
  if (!space->shared()) return {false, space->where(), ""};
  std::string notice = space->TakeNotice();
  try {
    // kGlance keeps the reset from waiting long on a holder; when the space is held or cut, the
    // catch below replaces the file instead.
    space->Reset(IoSpace::kGlance);
  } catch (const SpaceError& failed) {
    // Nobody can use that space now: a fresh one takes its place, made
    // without its lock, and the programs that have the old one open move to
    // it at their next access.
    const std::string why = failed.kind() == SpaceError::Kind::kHeld
                                ? "was held by " + HolderText(failed.holder())
                                : "was cut short";
    // A non-empty reason makes OpenUserSpace refuse the file found and rename a fresh one over it.
    space = IoSpace::OpenUserSpace(why);
    if (!space->shared()) return {false, space->where(), ""};
    notice = space->TakeNotice() +
             "; the programs that have the old one open move to the fresh one at their next access";
  }
  return {true, space->where(), notice};
}

}  // namespace zkbrimo::simulated
