// brimo-io's speed as a user meets it, whole processes timed from spawn to
// exit: one read, against the least a program can do for one read (load the
// driver, call it); a 100,000-line script against the simulated I/O space;
// and the same script through the hardware driver and its port helper, with
// the helper's port instruction replaced by the stand-in and the kernel's
// port grants refused to brimo-io (refuse_port_grants.c), so that no real
// port is touched. Runs alternate, medians are taken.
//
// usage: io_bench <brimo-io> <minimal_driver_read> <simulated driver directory>
//                 <hardware driver> <stand-in port helper> <refuse_port_grants library>
// prints: "name value" lines: read_ms, minimal_ms, script_accesses_per_second,
//         helper_accesses_per_second
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScriptLines = 100000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds from spawn to exit, with standard output to /dev/null; the driver
// from the directory given, and a library preloaded or none.
double TimedRun(const std::vector<std::string>& words, const std::string& library_path,
                const std::string& preload = "") {
  std::vector<std::string> environment{"LD_LIBRARY_PATH=" + library_path};
  if (!preload.empty()) environment.push_back("LD_PRELOAD=" + preload);
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string name = std::string(*variable).substr(0, std::string(*variable).find('='));
    if (name != "LD_LIBRARY_PATH" && name != "LD_PRELOAD") environment.emplace_back(*variable);
  }
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "io_bench: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "io_bench: %s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return took.count();
}

// One access a line, within the simulated register bank at 300..31F.
void WriteScript(const fs::path& file) {
  std::ofstream script(file);
  for (int i = 0; i < kScriptLines; ++i) {
    switch (i % 4) {
      case 0: script << "write 0x" << std::hex << 0x300 + i % 32 << std::dec << ' ' << i % 256; break;
      case 1: script << "read 0x" << std::hex << 0x300 + i % 32 << std::dec; break;
      case 2: script << "read -16 0x" << std::hex << 0x300 + i % 16 * 2 << std::dec; break;
      default: script << "expect -8 0x300 0 mask 0"; break;
    }
    script << '\n';
  }
}

void Copy(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: io_bench <brimo-io> <minimal_driver_read> <simulated driver "
                         "directory> <hardware driver> <stand-in port helper> "
                         "<refuse_port_grants library>\n");
    return 2;
  }
  // The hardware driver looks for its helper beside itself.
  char pattern[] = "/tmp/io_bench.XXXXXX";
  const fs::path work = mkdtemp(pattern);
  const std::string brimo_io = fs::absolute(argv[1]).string();
  fs::create_directory(work / "helper");
  Copy(argv[4], work / "helper" / "libzkbrimo.so");
  Copy(argv[5], work / "helper" / "brimo-port-helper");
  const fs::path script = work / "script";
  WriteScript(script);
  const std::string simulated = argv[3];
  const std::string refuse_grants = fs::absolute(argv[6]).string();

  std::vector<double> reads, minimal;
  for (int i = 0; i < 41; ++i) {
    reads.push_back(TimedRun({brimo_io, "read", "0x379"}, simulated));
    minimal.push_back(TimedRun({argv[2]}, simulated));
  }
  std::vector<double> scripts;
  for (int i = 0; i < 7; ++i) scripts.push_back(TimedRun({brimo_io, "run", script}, simulated));
  std::vector<double> helper;
  for (int i = 0; i < 5; ++i) {
    helper.push_back(TimedRun({brimo_io, "run", script}, (work / "helper").string(), refuse_grants));
  }
  fs::remove_all(work);

  std::printf("read_ms %.3f\n", Median(reads) * 1000);
  std::printf("minimal_ms %.3f\n", Median(minimal) * 1000);
  std::printf("script_accesses_per_second %.0f\n", kScriptLines / Median(scripts));
  std::printf("helper_accesses_per_second %.0f\n", kScriptLines / Median(helper));
  return 0;
}
