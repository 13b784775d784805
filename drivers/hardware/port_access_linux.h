// Port access on Linux/x86: the permission to use a port and the one I/O
// instruction of each width. Both the hardware driver and the port helper
// use it.
//
// The kernel lets a process use a port only after ioperm() granted it, or
// after iopl(3) granted all ports; an in or out instruction without that
// permission raises a general protection fault and kills the process. So
// permission is always obtained first, and only for the ports being
// accessed: a program that pokes at one register has no business holding
// the whole I/O space. The grant is per thread, and is kept.
#pragma once

#include <cstdint>

namespace zkbrimo {

// Makes sure this thread may access ports first .. first + count - 1.
// Returns 0, or the errno with which the kernel refused: EPERM without the
// capability cap_sys_rawio or under lockdown, ENOSYS or EINVAL where the
// kernel has no port I/O.
int GrantPorts(std::uint16_t first, int count);

// Gives up every capability this process holds, permitted and effective,
// for good; ports granted before stay granted. Whether the kernel took them.
bool GiveUpCapabilities();

// Exactly one in or out instruction of the width (bytes: 1, 2 or 4), never
// split; call only after GrantPorts succeeded for the ports.
std::uint32_t In(std::uint16_t port, int bytes);
void Out(std::uint16_t port, int bytes, std::uint32_t value);

}  // namespace zkbrimo
