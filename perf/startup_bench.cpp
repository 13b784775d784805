// Start-up time and peak memory of GUI programs, run alternately: the time
// from exec until the program maps its first window on the X server, and
// the peak resident memory by then. Each run ends the program afterwards.
//
// usage: startup_bench <runs> <name>=<program> [<name>=<program> ...]
// prints: one line per program: name, median milliseconds, median peak KiB
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Program {
  std::string name;
  std::string path;
  std::vector<double> milliseconds;
  std::vector<long> peak_kib;
};

long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool WaitForMap(Display* display, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) return true;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 10);
  }
  return false;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench <runs> <name>=<program>...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t equals = argument.find('=');
    programs.push_back({argument.substr(0, equals), argument.substr(equals + 1), {}, {}});
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_bench: no X display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  for (int run = 0; run < runs; ++run) {
    for (Program& program : programs) {
      XSync(display, True);
      const auto start = std::chrono::steady_clock::now();
      const pid_t child = fork();
      if (child == 0) {
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      if (!WaitForMap(display, 20000)) {
        std::fprintf(stderr, "startup_bench: %s showed no window\n", program.name.c_str());
        kill(child, SIGKILL);
        return 1;
      }
      const auto shown = std::chrono::steady_clock::now();
      // Let the first paint finish before the peak is read.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      program.peak_kib.push_back(PeakResidentKib(child));
      program.milliseconds.push_back(
          std::chrono::duration<double, std::milli>(shown - start).count());
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }
  for (const Program& program : programs) {
    std::printf("%s %.1f %ld\n", program.name.c_str(), Median(program.milliseconds),
                Median(program.peak_kib));
  }
  XCloseDisplay(display);
  return 0;
}
