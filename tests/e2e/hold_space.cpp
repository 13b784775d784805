// Takes the user's simulated I/O space and keeps it, as a script stopped by
// Ctrl+Z or a debugger in the middle of an access would: for the tests of
// what the other programs do meanwhile. On Linux it stops itself; Windows
// has no such stop, so there it sleeps until it is ended.
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

#include "io_space.h"

int main() {
  const auto space = zkbrimo::simulated::IoSpace::OpenUserSpace();
  space->Examine([](const zkbrimo::simulated::SpaceState&) {
#if defined(_WIN32)
    Sleep(INFINITE);
#else
    raise(SIGSTOP);
#endif
  });
  return 0;
}
