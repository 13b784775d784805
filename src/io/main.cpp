// brimo-io: every port access from the command line and from scripts,
// through Brimo's port driver library, with the window's number rules; no
// toolkit and no display.
#include <cstdio>
#include <exception>

#include "io/io_text.h"
#include "io/program.h"
#include "io/system.h"

int main(int argc, char* argv[]) {
  brimo::io::PrepareProcess();
  try {
    return brimo::io::RunProgram(brimo::io::Arguments(argc, argv), stdin, stdout, stderr);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "brimo-io: %s\n", brimo::io::text::Unexpected(e.what()).c_str());
    return brimo::io::kAccessFailed;
  }
}
