// A target with a fault planted on purpose, which its corpus triggers at
// once: fuzz/run_test.sh checks that fuzz/run.sh fails when a target finds a
// fault.
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == '!') std::abort();
  return 0;
}
