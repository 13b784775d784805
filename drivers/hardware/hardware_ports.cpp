// The port driver for real x86 hardware. Each function makes exactly one in
// or out instruction of its width: a word or double word access is never
// split into byte accesses, which some devices do not survive. A port outside
// the I/O space, or one the process may not use, is refused through
// ZkPortGetLastFailure before any instruction runs.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "driver_status.h"
#include "port_access_linux.h"
#include "zkbrimo.h"

namespace {

std::string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "brimo";
}

// "integrity" or "confidentiality" when the kernel is locked down.
std::string LockdownMode() {
  std::ifstream lockdown("/sys/kernel/security/lockdown");
  std::string modes;
  std::getline(lockdown, modes);
  const std::size_t open = modes.find('[');
  const std::size_t close = modes.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  const std::string mode = modes.substr(open + 1, close - open - 1);
  return mode == "none" ? "" : mode;
}

std::string Range(std::uint16_t first, int count) {
  return count == 1 ? "port " + zkbrimo::HexText(first)
                    : "ports " + zkbrimo::HexText(first) + " to " +
                          zkbrimo::HexText(first + count - 1);
}

void RecordRefusal(int error, std::uint16_t first, int count) {
  if (error == EPERM) {
    const std::string lockdown = LockdownMode();
    if (!lockdown.empty()) {
      zkbrimo::SetFailure("the kernel is locked down (" + lockdown +
                          "), which forbids I/O port access even to root; boot it without "
                          "lockdown to use real ports");
      return;
    }
    zkbrimo::SetFailure("no permission to access " + Range(first, count) +
                        ": run Brimo as root, or give the installed program the right with "
                        "\"sudo setcap cap_sys_rawio+ep " +
                        ProgramPath() + "\"");
    return;
  }
  if (error == ENOSYS || error == EINVAL) {
    zkbrimo::SetFailure("this kernel provides no I/O port access (" +
                        std::string(std::strerror(error)) +
                        "); on such a machine use the simulated I/O space driver");
    return;
  }
  zkbrimo::SetFailure("the kernel refused access to " + Range(first, count) + ": " +
                      std::strerror(error));
}

// Returns false, with the reason recorded, when the access must not be made.
bool MayAccess(std::int32_t port, int bytes) {
  zkbrimo::ClearFailure();
  if (!zkbrimo::AccessWithinIoSpace(port, bytes)) return false;
  const auto first = static_cast<std::uint16_t>(port);
  const int error = zkbrimo::GrantPorts(first, bytes);
  if (error != 0) RecordRefusal(error, first, bytes);
  return error == 0;
}

}  // namespace

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port) {
  return MayAccess(port, 1) ? static_cast<uint8_t>(zkbrimo::In(static_cast<uint16_t>(port), 1))
                            : 0xFF;
}

ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port) {
  return MayAccess(port, 2) ? static_cast<uint16_t>(zkbrimo::In(static_cast<uint16_t>(port), 2))
                            : 0xFFFF;
}

ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port) {
  return MayAccess(port, 4) ? zkbrimo::In(static_cast<uint16_t>(port), 4) : 0xFFFFFFFF;
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value) {
  if (MayAccess(port, 1)) zkbrimo::Out(static_cast<uint16_t>(port), 1, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value) {
  if (MayAccess(port, 2)) zkbrimo::Out(static_cast<uint16_t>(port), 2, value);
}

ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value) {
  if (MayAccess(port, 4)) zkbrimo::Out(static_cast<uint16_t>(port), 4, value);
}

}  // extern "C"
