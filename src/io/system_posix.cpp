#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "io/system.h"

namespace brimo::io {
namespace {

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareProcess() { signal(SIGPIPE, SIG_IGN); }

bool IsClosedPipe(int error) { return error == EPIPE; }

// Without SA_RESTART, so that a wait in a system call ends at once.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

// Ctrl+C is held back between the look at the flag and the wait, and let
// through by the wait itself: one pressed at any moment ends it.
void Pause(std::chrono::microseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  sigset_t interrupt;
  sigset_t before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &before);
  for (auto now = std::chrono::steady_clock::now(); now < until && interrupted == 0;
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    ppoll(nullptr, 0, &wait, &before);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EndAsInterrupted() {
  signal(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);
}

void CalendarTimes(std::time_t time, std::tm& local, std::tm& utc) {
  localtime_r(&time, &local);
  gmtime_r(&time, &utc);
}

}  // namespace brimo::io
