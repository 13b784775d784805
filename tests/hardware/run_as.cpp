// Runs a program as another user, with no supplementary groups: the guest's
// busybox has no tool that does this.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_as <uid> <program> [argument...]\n");
    return 2;
  }
  const auto id = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
    std::perror("run_as");
    return 1;
  }
  execv(argv[2], argv + 2);
  std::perror("run_as: exec");
  return 1;
}
