// A thread that sleeps until the space changes and then says so: it costs
// next to nothing while nothing happens (a look whether it is to end, once a
// second). Changes that come close together are told
// once, at most every kSettle, which keeps a window that shows them within
// a frame or two of any access without following every one of millions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "io_space.h"

namespace brimo::bench {

class SpaceWatcher {
 public:
  static constexpr std::chrono::milliseconds kSettle{20};

  // changed runs on the watcher's thread, for every change made after this
  // constructor began.
  SpaceWatcher(zkbrimo::simulated::IoSpace& space, std::function<void()> changed);
  ~SpaceWatcher();
  SpaceWatcher(const SpaceWatcher&) = delete;
  SpaceWatcher& operator=(const SpaceWatcher&) = delete;

 private:
  void Watch();

  zkbrimo::simulated::IoSpace& space_;
  std::function<void()> changed_;
  std::atomic<bool> stopping_{false};
  std::uint32_t seen_;
  std::thread thread_;
};

}  // namespace brimo::bench
