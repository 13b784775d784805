// The memory of a space, as it lies in the shared file: a header that tells
// a space of this very layout from anything else, the change count, the
// lock and the state. What differs between platforms is behind the
// functions declared here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#if defined(_WIN32)
struct SpaceLockStorage {
  void* slim_lock;  // an SRWLOCK
};
#else
#include <pthread.h>
struct SpaceLockStorage {
  pthread_mutex_t mutex;
};
#endif

#include "io_space.h"

namespace zkbrimo::simulated {

inline constexpr char kSpaceMagic[8] = {'B', 'R', 'I', 'M', 'O', 'I', 'O', '\n'};
// Raised with every change of the layout or of the devices' state.
inline constexpr std::uint32_t kSpaceVersion = 3;

struct SpaceLayout {
  char magic[8];
  std::uint32_t version;
  std::uint32_t size;       // sizeof(SpaceLayout)
  std::uint32_t lock_size;  // differs between ABIs
  // The futex word a viewer sleeps on, and the flag by which it asks the
  // next accessor to wake it.
  alignas(64) std::atomic<std::uint32_t> changes;
  std::atomic<std::uint32_t> watching;
  alignas(64) SpaceLockStorage lock;
  SpaceState state;
};

// A fresh space in zeroed memory.
void InitializeLayout(SpaceLayout& layout);
// Why this memory is not a space of this layout, or "".
std::string LayoutProblem(const SpaceLayout& layout);

// Platform parts.
void InitializeLock(SpaceLayout& layout);
// Takes the lock; when its holder died, takes it over and counts that in
// the state, which stays usable. Throws SpaceError.
void LockSpace(SpaceLayout& layout);
void UnlockSpace(SpaceLayout& layout);
void WakeWaiters(SpaceLayout& layout);
void ReleaseLayout(SpaceLayout* layout, std::size_t mapped_size);

struct ProcessIdentity {
  std::int32_t pid;
  std::array<char, kProgramNameSize> program;
};
const ProcessIdentity& CurrentProcess();

}  // namespace zkbrimo::simulated
