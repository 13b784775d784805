// Runs a program as another user and group, with the supplementary groups
// given (a session's groups, as a login would set them): the guest's busybox
// has no tool that does this.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: run_as <uid> <gid> <supplementary gids, comma-separated, or -> "
                 "<program> [argument...]\n");
    return 2;
  }
  const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  const auto gid = static_cast<gid_t>(std::strtoul(argv[2], nullptr, 10));
  std::vector<gid_t> groups;
  if (std::strcmp(argv[3], "-") != 0) {
    for (char* group = std::strtok(argv[3], ","); group != nullptr;
         group = std::strtok(nullptr, ",")) {
      groups.push_back(static_cast<gid_t>(std::strtoul(group, nullptr, 10)));
    }
  }
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
    std::perror("run_as");
    return 1;
  }
  execv(argv[4], argv + 4);
  std::perror("run_as: exec");
  return 1;
}
