// What every driver of ours shares: the per-thread failure behind
// ZkPortGetLastFailure and the bounds of the I/O space.
#pragma once

#include <cstdint>
#include <string>

#include "port_text.h"

namespace zkbrimo {

// Called at the start of each of the six functions.
void ClearFailure();
void SetFailure(std::string reason);
const char* LastFailure();

// The I/O space of an x86 PC is 64 KiB. A port outside it, or an access that
// runs past its end, is refused rather than wrapped onto a low port, and the
// reason is recorded. bytes is 1, 2 or 4.
bool AccessWithinIoSpace(std::int32_t port, int bytes);

}  // namespace zkbrimo
