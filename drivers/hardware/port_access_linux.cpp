#include "port_access_linux.h"

#include <pthread.h>
#include <sys/io.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "driver_status.h"

namespace zkbrimo {
namespace {

constexpr std::size_t kIoSpaceSize = 0x10000;

// ioperm() grants are per thread, so is the record of them.
thread_local std::bitset<kIoSpaceSize> granted;
thread_local bool all_ports_granted = false;

// A forked child inherits the record but not the kernel's grant; trusting
// the record there would run an instruction without permission.
void ForgetGrants() {
  granted.reset();
  all_ports_granted = false;
}
[[maybe_unused]] const int forget_grants_in_children = pthread_atfork(nullptr, nullptr, ForgetGrants);

bool AlreadyGranted(std::uint16_t first, int count) {
  if (all_ports_granted) return true;
  for (int i = 0; i < count; ++i) {
    if (!granted.test(first + i)) return false;
  }
  return true;
}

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
  return count == 1 ? "port " + HexText(first)
                    : "ports " + HexText(first) + " to " + HexText(first + count - 1);
}

void RecordRefusal(int error, std::uint16_t first, int count) {
  if (error == EPERM) {
    const std::string lockdown = LockdownMode();
    if (!lockdown.empty()) {
      SetFailure("the kernel is locked down (" + lockdown +
                 "), which forbids I/O port access even to root; boot it without lockdown "
                 "to use real ports");
      return;
    }
    SetFailure("no permission to access " + Range(first, count) +
               ": run Brimo as root, or give the installed program the right with "
               "\"sudo setcap cap_sys_rawio+ep " +
               ProgramPath() + "\"");
    return;
  }
  if (error == ENOSYS || error == EINVAL) {
    SetFailure("this kernel provides no I/O port access (" + std::string(std::strerror(error)) +
               "); on such a machine use the simulated I/O space driver");
    return;
  }
  SetFailure("the kernel refused access to " + Range(first, count) + ": " +
             std::strerror(error));
}

}  // namespace

bool GrantPorts(std::uint16_t first, int count) {
  if (AlreadyGranted(first, count)) return true;
  if (ioperm(first, static_cast<unsigned long>(count), 1) == 0) {
    for (int i = 0; i < count; ++i) granted.set(first + i);
    return true;
  }
  const int error = errno;
  // Kernels that cannot grant single ports (old ones refused ports above
  // 3FF hex) may still grant them all.
  if ((error == ENOSYS || error == EINVAL) && iopl(3) == 0) {
    all_ports_granted = true;
    return true;
  }
  RecordRefusal(error, first, count);
  return false;
}

std::uint8_t In8(std::uint16_t port) { return inb(port); }
std::uint16_t In16(std::uint16_t port) { return inw(port); }
std::uint32_t In32(std::uint16_t port) { return inl(port); }
void Out8(std::uint16_t port, std::uint8_t value) { outb(value, port); }
void Out16(std::uint16_t port, std::uint16_t value) { outw(value, port); }
void Out32(std::uint16_t port, std::uint32_t value) { outl(value, port); }

}  // namespace zkbrimo
