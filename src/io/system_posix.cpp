#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/system.h"

namespace brimo::io {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t stop_signal = 0;

void OnStopSignal(int signal) {
  if (stop_signal == 0) stop_signal = signal;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A standard stream closed by the caller would hand its number to the next
// file opened, and the log's lines would go to it, or data into the log:
// each closed one is opened on /dev/null instead.
void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
      if (opened != descriptor && opened >= 0) close(opened);
    }
  }
}

bool IsClosedPipe(int error) { return error == EPIPE; }

// With SA_RESTART, so that a write to a slow log or pipe is not cut short;
// the waits that a signal must end (ppoll, nanosleep) are never restarted.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  action.sa_mask = StopSignalSet();
  for (const int signal : kStopSignals) {
    struct sigaction inherited {};
    sigaction(signal, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

bool Interrupted() { return stop_signal != 0; }

std::string_view InterruptionName() {
  switch (stop_signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "Ctrl+C";
  }
}

// The signals are held back between the look at the flag and the wait,
// and let through by the wait itself: one sent at any moment ends it.
void Pause(std::chrono::microseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  const sigset_t stop = StopSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &stop, &before);
  for (auto now = std::chrono::steady_clock::now(); now < until && stop_signal == 0;
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    ppoll(nullptr, 0, &wait, &before);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EndAsInterrupted() {
  const int signal = stop_signal == 0 ? SIGINT : static_cast<int>(stop_signal);
  if (signal != SIGINT) _exit(128 + signal);
  ::signal(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);
}

bool IsRegularFile(std::FILE* stream) {
  struct stat status {};
  return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

std::FILE* OpenLog(const std::string& file, bool& fifo_without_reader) {
  const int descriptor =
      open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  fifo_without_reader = descriptor < 0 && errno == ENXIO;
  if (descriptor < 0) return nullptr;
  // Non-blocking only for the open: a slow reader of a FIFO slows the
  // accesses rather than losing log lines.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* log = fdopen(descriptor, "ab");
  if (log == nullptr) close(descriptor);
  return log;
}

void CalendarTimes(std::time_t time, std::tm& local, std::tm& utc) {
  localtime_r(&time, &local);
  gmtime_r(&time, &utc);
}

}  // namespace brimo::io
