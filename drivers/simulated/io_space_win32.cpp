// The space on Windows: private to the process, behind a slim reader/writer
// lock.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "io_space.h"
#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

PSRWLOCK SlimLock(SpaceLayout& layout) {
  static_assert(sizeof(SRWLOCK) == sizeof(layout.lock.slim_lock));
  return reinterpret_cast<PSRWLOCK>(&layout.lock.slim_lock);
}

}  // namespace

const ProcessIdentity& CurrentProcess() {
  static const ProcessIdentity process = [] {
    ProcessIdentity identity{};
    identity.pid = static_cast<std::int32_t>(GetCurrentProcessId());
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    name = name != nullptr ? name + 1 : path;
    std::string_view(name).substr(0, kProgramNameSize - 1).copy(identity.program.data(),
                                                               kProgramNameSize - 1);
    return identity;
  }();
  return process;
}

void InitializeLock(SpaceLayout& layout) { InitializeSRWLock(SlimLock(layout)); }
void LockSpace(SpaceLayout& layout) { AcquireSRWLockExclusive(SlimLock(layout)); }
void UnlockSpace(SpaceLayout& layout) { ReleaseSRWLockExclusive(SlimLock(layout)); }
// Nobody else can see a private space, so nobody else waits on it.
void WakeWaiters(SpaceLayout&) {}
void ReleaseLayout(SpaceLayout* layout, std::size_t) { delete layout; }

std::unique_ptr<IoSpace> IoSpace::OpenPrivate(std::string why) {
  auto* layout = new SpaceLayout{};
  InitializeLayout(*layout);
  return std::unique_ptr<IoSpace>(
      new IoSpace(layout, sizeof(SpaceLayout), false, std::move(why), ""));
}

std::unique_ptr<IoSpace> IoSpace::OpenUserSpace(const std::string&) {
  return OpenPrivate("the simulated I/O space is shared only on Linux");
}

}  // namespace zkbrimo::simulated
