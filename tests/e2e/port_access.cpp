// Accesses made by a process of its own through the port driver, as a script
// would make them: "write8 PORT VALUE" (hex), "text PORT TEXT" (each byte of
// TEXT written to PORT), "received" (what COM1 has received, read until its
// line status shows no more data).
//
// usage: port_access <driver library> <command> [argument...]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/port_driver.h"

namespace {

// Ends without the exit handlers: in sanitized builds the leak checker,
// run at exit, crashes on the thread-local storage of a driver library that
// this short-lived program loaded (any driver of ours, not only this one).
[[noreturn]] void End(int status) {
  std::fflush(stdout);
  _exit(status);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) End(2);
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
      End(2);
    }
  } catch (const brimo::port::DriverError& e) {
    std::fprintf(stderr, "port_access: %s\n", e.reason().c_str());
    End(1);
  }
  End(0);
}
