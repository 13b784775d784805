// Writes brimo-io's bash completion, made from its table of commands, at
// build time: the completion cannot drift from the parser.
#include <cstdio>
#include <cstring>

#include "io/commands.h"

int main(int argc, char* argv[]) {
  const bool with_policy = argc > 1 && std::strcmp(argv[1], "--with-policy") == 0;
  std::fputs(brimo::io::BashCompletion(with_policy).c_str(), stdout);
  return std::ferror(stdout) != 0 || std::fflush(stdout) != 0;
}
