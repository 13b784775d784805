#include "port_access_linux.h"

#include <linux/capability.h>
#include <pthread.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>

namespace zkbrimo {
namespace {

constexpr std::size_t kIoSpaceSize = 0x10000;

// ioperm() grants are per thread, so is the record of them.
thread_local std::bitset<kIoSpaceSize> granted;
thread_local bool all_ports_granted = false;

// A forked child inherits the kernel's grants together with this record, and
// keeps them across execve. Trusting the record there would still work, but
// the child is a process of its own, often one that dropped its privilege
// right after fork (setuid): its accesses are judged on what the kernel
// grants it now, so it asks again, and if it may no longer have the ports it
// goes through the port helper and its policy like any other process.
void ForgetGrants() {
  granted.reset();
  all_ports_granted = false;
}
[[maybe_unused]] const int forget_grants_in_children =
    pthread_atfork(nullptr, nullptr, ForgetGrants);

bool AlreadyGranted(std::uint16_t first, int count) {
  if (all_ports_granted) return true;
  for (int i = 0; i < count; ++i) {
    if (!granted.test(first + i)) return false;
  }
  return true;
}

}  // namespace

int GrantPorts(std::uint16_t first, int count) {
  if (AlreadyGranted(first, count)) return 0;
  if (ioperm(first, static_cast<unsigned long>(count), 1) == 0) {
    for (int i = 0; i < count; ++i) granted.set(first + i);
    return 0;
  }
  const int error = errno;
  // Kernels that cannot grant single ports (old ones refused ports above
  // 3FF hex) may still grant them all.
  if ((error == ENOSYS || error == EINVAL) && iopl(3) == 0) {
    all_ports_granted = true;
    return 0;
  }
  return error;
}

// capset() without libcap: all three sets empty. Permitted capabilities
// once given up cannot be taken back, and the ambient ones go with them.
bool GiveUpCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return syscall(SYS_capset, &header, none) == 0;
}

std::uint32_t In(std::uint16_t port, int bytes) {
  switch (bytes) {
    case 1: return inb(port);
    case 2: return inw(port);
    default: return inl(port);
  }
}

void Out(std::uint16_t port, int bytes, std::uint32_t value) {
  switch (bytes) {
    case 1: outb(static_cast<std::uint8_t>(value), port); break;
    case 2: outw(static_cast<std::uint16_t>(value), port); break;
    default: outl(value, port); break;
  }
}

}  // namespace zkbrimo
