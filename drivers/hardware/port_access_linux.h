// Port access on Linux/x86: the permission to use a port and the one I/O
// instruction of each width.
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

// Makes sure this thread may access ports first .. first + count - 1. On
// failure records why, in words a user can act on, and returns false.
bool GrantPorts(std::uint16_t first, int count);

// One instruction each; call only after GrantPorts succeeded for the ports.
std::uint8_t In8(std::uint16_t port);
std::uint16_t In16(std::uint16_t port);
std::uint32_t In32(std::uint16_t port);
void Out8(std::uint16_t port, std::uint8_t value);
void Out16(std::uint16_t port, std::uint16_t value);
void Out32(std::uint16_t port, std::uint32_t value);

}  // namespace zkbrimo
