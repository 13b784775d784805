// Takes the user's simulated I/O space and stops itself while it holds it,
// as a script stopped by Ctrl+Z or a debugger in the middle of an access
// would: for the tests of what the other programs do meanwhile.
#include <signal.h>

#include "io_space.h"

int main() {
  const auto space = zkbrimo::simulated::IoSpace::OpenUserSpace();
  space->Examine([](const zkbrimo::simulated::SpaceState&) { raise(SIGSTOP); });
  return 0;
}
