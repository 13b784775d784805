/*
 * Keeps a per-thread failure record that each exported call clears on entry and sets when it
 * refuses, and checks an access against the I/O space before it is made. ZkPortGetLastFailure
 * reads the record, which gives text only while the calling thread's flag is set.
 */
#include "driver_status.h"

#include <utility>

#include "io_space_bounds.h"
#include "zkbrimo.h"

namespace zkbrimo {
namespace {

thread_local std::string failure;
thread_local bool failed = false;

}  // namespace

void ClearFailure() { failed = false; }

void SetFailure(std::string reason) {
  failure = std::move(reason);
  failed = true;
}

const char* LastFailure() { return failed ? failure.c_str() : nullptr; }

bool AccessWithinIoSpace(std::int32_t port, int bytes) {
  const auto first = static_cast<std::uint32_t>(port);
  if (first > kLastPort) {
    // A negative port casts to a value above kLastPort, so -1 is refused here as &HFFFFFFFF rather
    // than taken as a low port.
    SetFailure("port " + HexText(first) + " is outside the I/O space (" + HexText(0) + " to " +
               HexText(kLastPort) + ")");
    return false;
  }
  if (!FitsInIoSpace(first, bytes)) {
    SetFailure(std::string("a ") + AccessName(bytes) + " access at port " + HexText(first) +
               " runs past the end of the I/O space at " + HexText(kLastPort));
    return false;
  }
  return true;
}

}  // namespace zkbrimo

extern "C" ZKBRIMO_EXPORT const char* ZKBRIMO_CALL ZkPortGetLastFailure(void) {
  return zkbrimo::LastFailure();
}
