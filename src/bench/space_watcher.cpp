#include "space_watcher.h"

#include <utility>

namespace brimo::bench {

SpaceWatcher::SpaceWatcher(zkbrimo::simulated::IoSpace& space, std::function<void()> changed)
    : space_(space), changed_(std::move(changed)), thread_([this] { Watch(); }) {}

SpaceWatcher::~SpaceWatcher() {
  stopping_.store(true);
  space_.WakeWatchers();
  thread_.join();
}

void SpaceWatcher::Watch() {
  std::uint32_t seen = space_.ChangeCount();
  for (;;) {
    space_.WaitForChange(seen);
    if (stopping_.load()) return;
    seen = space_.ChangeCount();
    changed_();
    std::this_thread::sleep_for(kSettle);
  }
}

}  // namespace brimo::bench
