// The memory of a space, as it lies in the shared file: a header that tells
// a space of this very layout from anything else, the change count, the
// lock and the state. What differs between platforms is behind the
// functions declared here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "io_space.h"

namespace zkbrimo::simulated {

inline constexpr char kSpaceMagic[8] = {'B', 'R', 'I', 'M', 'O', 'I', 'O', '\n'};

// Who holds the space. On Linux the word is the lock itself: the holding
// thread's id, with kLockWaiters set while others sleep on it. On Windows a
// named mutex is the lock, and the word is the holding process's id, kept
// only to name it to those who wait too long.
struct SpaceLock {
  std::atomic<std::uint32_t> owner;
};
inline constexpr std::uint32_t kLockWaiters = 0x80000000u;

struct SpaceLayout {
  char magic[8];
  std::uint32_t version;
  std::uint32_t size;       // sizeof(SpaceLayout)
  std::uint32_t lock_size;  // sizeof(SpaceLock)
  // The futex word a viewer sleeps on, and the flag by which it asks the
  // next accessor to wake it.
  alignas(64) std::atomic<std::uint32_t> changes;
  std::atomic<std::uint32_t> watching;
  alignas(64) SpaceLock lock;
  SpaceState state;
};

// A fresh space in zeroed memory.
void InitializeLayout(SpaceLayout& layout);
// Why this memory is not a space of this layout, or "".
std::string LayoutProblem(const SpaceLayout& layout);

// Platform parts.
// Takes the lock within patience; a holder that no longer exists is taken
// over, and that is counted in the state. Throws SpaceError: kHeld when the
// holder kept it longer than patience.
void LockSpace(SpaceLayout& layout, std::chrono::milliseconds patience);
void UnlockSpace(SpaceLayout& layout);
// Gives the lock back if this thread holds it: after a fault in its middle.
void ReleaseIfHeld(SpaceLayout& layout);
void WakeWaiters(SpaceLayout& layout);
void ReleaseLayout(SpaceLayout* layout, std::size_t mapped_size);
// Runs body(context); false when the space's memory faulted under it (its
// file was cut short), in which case body was left where it faulted. body
// must own nothing that needs freeing.
bool RunGuarded(void (*body)(void*), void* context);
template <typename Body>
bool Guarded(Body& body) {
  return RunGuarded([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

#if !defined(_WIN32)
// The directory for the user's space: XDG_RUNTIME_DIR, or when it is not
// set the one the login makes (login_directory, /run/user/UID); problem says
// why it is not to be trusted, or is "".
struct SpaceDirectory {
  std::string path;
  std::string problem;
};
SpaceDirectory FindSpaceDirectory(const char* runtime_variable, const std::string& login_directory);
#endif

struct ProcessIdentity {
  std::int32_t pid;
  std::array<char, kProgramNameSize> program;
};
const ProcessIdentity& CurrentProcess();

}  // namespace zkbrimo::simulated
