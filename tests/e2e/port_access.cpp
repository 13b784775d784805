// Accesses made by a process of its own through the port driver, as a script
// would make them: "write8 PORT VALUE" (hex), "text PORT TEXT" (each byte of
// TEXT written to PORT), "received" (what COM1 has received, read until its
// line status shows no more data).
//
// usage: port_access <driver library> <command> [argument...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/port_driver.h"

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  brimo::port::LibraryPortDriver io(argv[1]);
  const std::string command = argv[2];
  try {
    if (command == "write8" && argc == 5) {
      io.WritePortUchar(std::stoi(argv[3], nullptr, 16),
                        static_cast<std::uint8_t>(std::stoi(argv[4], nullptr, 16)));
    } else if (command == "text" && argc == 5) {
      for (const char byte : std::string(argv[4])) {
        io.WritePortUchar(std::stoi(argv[3], nullptr, 16), static_cast<std::uint8_t>(byte));
      }
    } else if (command == "received" && argc == 3) {
      while ((io.ReadPortUchar(0x3FD) & 0x01) != 0) std::putchar(io.ReadPortUchar(0x3F8));
    } else {
      std::fprintf(stderr, "port_access: unknown command %s\n", command.c_str());
      return 2;
    }
  } catch (const brimo::port::DriverError& e) {
    std::fprintf(stderr, "port_access: %s\n", e.reason().c_str());
    return 1;
  }
  return 0;
}
