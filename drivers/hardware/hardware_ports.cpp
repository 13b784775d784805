// The port driver for real x86 hardware. Each function makes exactly one in
// or out instruction of its width: a word or double word access is never
// split into byte accesses, which some devices do not survive. A port outside
// the I/O space, or one the process may not use, is refused through
// ZkPortGetLastFailure before any instruction runs.
#include <cstdint>

#include "driver_status.h"
#include "port_access_linux.h"
#include "zkbrimo.h"

namespace {

// Returns false, with the reason recorded, when the access must not be made.
bool MayAccess(std::int32_t port, int bytes) {
  zkbrimo::ClearFailure();
  return zkbrimo::AccessWithinIoSpace(port, bytes) &&
         zkbrimo::GrantPorts(static_cast<std::uint16_t>(port), bytes);
}

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return MayAccess(port, 1) ? zkbrimo::In8(static_cast<uint16_t>(port)) : 0xFF;
}

ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return MayAccess(port, 2) ? zkbrimo::In16(static_cast<uint16_t>(port)) : 0xFFFF;
}

ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) {
  return MayAccess(port, 4) ? zkbrimo::In32(static_cast<uint16_t>(port)) : 0xFFFFFFFF;
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  if (MayAccess(port, 1)) zkbrimo::Out8(static_cast<uint16_t>(port), value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  if (MayAccess(port, 2)) zkbrimo::Out16(static_cast<uint16_t>(port), value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  if (MayAccess(port, 4)) zkbrimo::Out32(static_cast<uint16_t>(port), value);
}

}  // extern "C"
