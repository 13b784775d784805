/*
 * Watch loops on its own thread: it waits for a change past seen_, records the count, calls
 * changed, then sleeps kSettle.
 */
#include "space_watcher.h"

#include <utility>

namespace brimo::bench {

SpaceWatcher::SpaceWatcher(zkbrimo::simulated::IoSpace& space, std::function<void()> changed)
    : space_(space),
      changed_(std::move(changed)),
      seen_(space.ChangeCount()),
      thread_([this] { Watch(); }) {}

SpaceWatcher::~SpaceWatcher() {
  // Set before the wake, so Watch returns instead of waiting again.
  stopping_.store(true);
  space_.WakeWatchers();
  thread_.join();
}

void SpaceWatcher::Watch() {
  for (;;) {
    space_.WaitForChange(seen_, &stopping_);
    if (stopping_.load()) return;
    seen_ = space_.ChangeCount();
    changed_();
    std::this_thread::sleep_for(kSettle);
  }
}

}  // namespace brimo::bench
