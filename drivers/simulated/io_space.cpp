#include "io_space.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

class SpaceGuard {
 public:
  explicit SpaceGuard(SpaceLayout& layout) : layout_(layout) { LockSpace(layout_); }
  ~SpaceGuard() { UnlockSpace(layout_); }
  SpaceGuard(const SpaceGuard&) = delete;
  SpaceGuard& operator=(const SpaceGuard&) = delete;

 private:
  SpaceLayout& layout_;
};

void Record(SpaceState& state, std::uint16_t port, int bytes, std::uint32_t value, bool write) {
  const ProcessIdentity& process = CurrentProcess();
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
  state = SpaceState{};
  ResetMachine(state.machine);
}

}  // namespace

void InitializeLayout(SpaceLayout& layout) {
  std::memcpy(layout.magic, kSpaceMagic, sizeof layout.magic);
  layout.version = kSpaceVersion;
  layout.size = sizeof(SpaceLayout);
  layout.lock_size = sizeof(SpaceLockStorage);
  InitializeLock(layout);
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
  if (layout.size != sizeof(SpaceLayout) || layout.lock_size != sizeof(SpaceLockStorage)) {
    return "was made by a program of another build (layout of " + std::to_string(layout.size) +
           " bytes, not " + std::to_string(sizeof(SpaceLayout)) + ")";
  }
  return "";
}

IoSpace::IoSpace(SpaceLayout* layout, std::size_t mapped_size, bool shared, std::string where,
                 std::string notice)
    : layout_(layout),
      mapped_size_(mapped_size),
      shared_(shared),
      where_(std::move(where)),
      notice_(std::move(notice)) {}

IoSpace::~IoSpace() { ReleaseLayout(layout_, mapped_size_); }

std::string IoSpace::TakeNotice() { return std::exchange(notice_, std::string()); }

void IoSpace::CountChange() {
  layout_->changes.fetch_add(1);
  // A viewer raises the flag before it looks at the count and sleeps; so
  // either it sees this change or this sees its flag.
  if (layout_->watching.load() != 0 && layout_->watching.exchange(0) != 0) {
    WakeWaiters(*layout_);
  }
}

std::uint32_t IoSpace::Read(std::uint16_t port, int bytes) {
  std::uint32_t value = 0;
  {
    SpaceGuard guard(*layout_);
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint32_t{ReadByte(layout_->state.machine, static_cast<std::uint16_t>(port + i))}
               << (8 * i);
    }
    Record(layout_->state, port, bytes, value, false);
  }
  CountChange();
  return value;
}

void IoSpace::Write(std::uint16_t port, int bytes, std::uint32_t value) {
  {
    SpaceGuard guard(*layout_);
    for (int i = 0; i < bytes; ++i) {
      WriteByte(layout_->state.machine, static_cast<std::uint16_t>(port + i),
                static_cast<std::uint8_t>(value >> (8 * i)));
    }
    Record(layout_->state, port, bytes, value, true);
  }
  CountChange();
}

void IoSpace::ReceiveFromLine(std::string_view bytes) {
  {
    SpaceGuard guard(*layout_);
    for (const char byte : bytes) {
      simulated::ReceiveFromLine(layout_->state.machine, static_cast<std::uint8_t>(byte));
    }
  }
  CountChange();
}

void IoSpace::Reset() {
  {
    SpaceGuard guard(*layout_);
    const std::uint32_t resets = layout_->state.resets;
    ResetState(layout_->state);
    layout_->state.resets = resets + 1;
  }
  CountChange();
}

void IoSpace::Examine(const std::function<void(const SpaceState&)>& look) const {
  SpaceGuard guard(*layout_);
  look(layout_->state);
}

void IoSpace::CopyState(SpaceState& state) const {
  Examine([&state](const SpaceState& shared) { state = shared; });
}

std::uint32_t IoSpace::ChangeCount() const { return layout_->changes.load(); }

UserSpaceReset ResetUserSpace() {
  std::unique_ptr<IoSpace> space = IoSpace::OpenUserSpace();
  if (!space->shared()) return {false, space->where(), ""};
  std::string notice = space->TakeNotice();
  try {
    space->Reset();
  } catch (const SpaceError&) {
    // Nobody can use that space any more: a fresh one takes its place.
    space = IoSpace::OpenUserSpace("has a lock that cannot be taken");
    if (!space->shared()) return {false, space->where(), ""};
    notice = space->TakeNotice() +
             "; programs that have the old one open must be started again to use the fresh one";
  }
  return {true, space->where(), notice};
}

}  // namespace zkbrimo::simulated
