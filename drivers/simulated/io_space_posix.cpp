// The space on Linux: a file in the user's runtime directory that every
// process of the user maps, a futex lock in it that names its holder, and
// a futex on its change count.
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "io_space.h"
#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

ProcessIdentity process_identity;
thread_local std::uint32_t thread_id = 0;

void LearnProcessIdentity() {
  process_identity.pid = static_cast<std::int32_t>(getpid());
  process_identity.program.fill('\0');
  std::string_view(program_invocation_short_name)
      .substr(0, kProgramNameSize - 1)
      .copy(process_identity.program.data(), kProgramNameSize - 1);
  // In a child made by fork, the forking thread has an id of its own.
  thread_id = 0;
}

// The calling thread's id, which the lock holds while it is taken.
std::uint32_t ThreadId() {
  if (thread_id == 0) {
    CurrentProcess();
    thread_id = static_cast<std::uint32_t>(syscall(SYS_gettid));
  }
  return thread_id;
}

std::string ErrorText(int error) { return std::strerror(error); }

// A file descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The fault handler: a fault in the middle of a guarded run lands where the
// run began; any other is the business of the handler that was there before.
thread_local sigjmp_buf* fault_landing = nullptr;
struct sigaction earlier_bus_action;

void OnBusError(int number, siginfo_t* info, void* context) {
  if (sigjmp_buf* landing = fault_landing) {
    fault_landing = nullptr;
    siglongjmp(*landing, 1);
  }
  if ((earlier_bus_action.sa_flags & SA_SIGINFO) != 0) {
    earlier_bus_action.sa_sigaction(number, info, context);
  } else if (earlier_bus_action.sa_handler == SIG_DFL || earlier_bus_action.sa_handler == SIG_IGN) {
    // The fault comes again on return, and ends the process as it would have.
    signal(SIGBUS, SIG_DFL);
  } else {
    earlier_bus_action.sa_handler(number);
  }
}

// A file that is mapped can be cut short by anyone who may write it; the
// pages past its new end then fault. Only the space's own accesses are
// guarded, so that such a fault fails them and ends nothing.
void GuardAgainstCutFiles() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // Not blocked while handled: the landing does not restore the mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &earlier_bus_action);
  });
}

SpaceLayout* MapLayout(int fd) {
  GuardAgainstCutFiles();
  void* memory = mmap(nullptr, sizeof(SpaceLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<SpaceLayout*>(memory);
}

void Unmap(SpaceLayout* layout) { munmap(layout, sizeof(SpaceLayout)); }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserText(uid_t user) {
  return "user " + std::to_string(user) + ", not to you (user " + std::to_string(geteuid()) + ")";
}

// Why the directory entry is not a space file of this user's, or "".
std::string EntryProblem(const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) return "is a symbolic link";
  if (!S_ISREG(entry.st_mode)) return "is not a regular file";
  if (entry.st_uid != geteuid()) return "belongs to " + UserText(entry.st_uid);
  if ((entry.st_mode & 07777) != 0600) return "has mode " + ModeText(entry.st_mode) + ", not 0600";
  if (entry.st_size != static_cast<off_t>(sizeof(SpaceLayout))) {
    return "is " + std::to_string(entry.st_size) + " bytes long, not " +
           std::to_string(sizeof(SpaceLayout));
  }
  return "";
}

struct Opened {
  SpaceLayout* layout = nullptr;
  std::string problem;  // why the file found was refused
  ino_t inode = 0;      // of the file found, mapped or refused
};

// Maps the space file that the directory holds, when it is one of ours.
// No file at all is no problem; anything else that is not ours is.
Opened OpenExisting(int directory) {
  const std::string name = SpaceFileName();
  struct stat entry {};
  if (fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return {nullptr, "could not be examined (" + ErrorText(errno) + ")"};
  }
  const auto refused = [&entry](std::string problem) {
    return Opened{nullptr, std::move(problem), entry.st_ino};
  };
  if (std::string problem = EntryProblem(entry); !problem.empty()) return refused(problem);
  // Opened without following a link and without blocking, and checked
  // again: it must be the very file just examined.
  const FileDescriptor fd(
      openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat opened {};
  if (fd.get() < 0 || fstat(fd.get(), &opened) != 0) {
    return refused("could not be opened (" + ErrorText(errno) + ")");
  }
  if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
    return refused("was replaced while it was opened");
  }
  if (std::string problem = EntryProblem(opened); !problem.empty()) return refused(problem);
  SpaceLayout* layout = MapLayout(fd.get());
  if (layout == nullptr) return refused("could not be mapped (" + ErrorText(errno) + ")");
  std::string problem = "was cut short while it was opened";
  auto examine = [&] { problem = LayoutProblem(*layout); };
  Guarded(examine);
  if (!problem.empty()) {
    Unmap(layout);
    return refused(problem);
  }
  return {layout, "", opened.st_ino};
}

struct Created {
  SpaceLayout* layout = nullptr;
  ino_t inode = 0;
  std::string failure;  // why there is none
  std::string remedy;   // what the user can do about it, or ""
  bool beaten = false;  // another process put its space in place first
};

// Makes a fresh space in a file of its own beside the space file, with its
// blocks reserved, then puts it in its place: linked when there is none,
// renamed over the refused entry (of inode replaced) otherwise (a link is
// replaced, never followed), unless another process has put its own there
// meanwhile. Nobody sees a space that is not ready, and a failure leaves no
// file behind.
Created CreateFresh(const std::string& directory_path, bool replace, ino_t replaced) {
  std::string temporary = directory_path + "/." + SpaceFileName() + ".XXXXXX";
  const FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return {nullptr, 0, "could not be created in " + directory_path + " (" + ErrorText(errno) + ")",
            "", false};
  }
  Created created;
  if (fchmod(fd.get(), 0600) != 0) {
    created.failure = "could not be made yours alone (" + ErrorText(errno) + ")";
  } else if (const int reserved = posix_fallocate(fd.get(), 0, sizeof(SpaceLayout));
             reserved == ENOSPC) {
    created.failure = "could not be made: no space left in " + directory_path +
                      " for the simulated PC, which needs " + std::to_string(sizeof(SpaceLayout)) +
                      " bytes";
    created.remedy = "Free some space there to share the simulated PC again";
  } else if (reserved != 0) {
    created.failure = "could not be made (" + ErrorText(reserved) + ")";
  } else if ((created.layout = MapLayout(fd.get())) == nullptr) {
    created.failure = "could not be mapped (" + ErrorText(errno) + ")";
  }
  struct stat made {};
  if (created.layout != nullptr && fstat(fd.get(), &made) != 0) {
    created.failure = "could not be examined (" + ErrorText(errno) + ")";
    Unmap(std::exchange(created.layout, nullptr));
  }
  if (created.layout == nullptr) {
    unlink(temporary.c_str());
    return created;
  }
  InitializeLayout(*new (created.layout) SpaceLayout{});
  created.inode = made.st_ino;
  const std::string path = directory_path + "/" + SpaceFileName();
  struct stat now {};
  if (replace && (lstat(path.c_str(), &now) != 0 || now.st_ino != replaced)) {
    unlink(temporary.c_str());
    Unmap(std::exchange(created.layout, nullptr));
    created.beaten = true;
    return created;
  }
  const int placed =
      replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
  const int error = errno;
  if (!replace || placed != 0) unlink(temporary.c_str());
  if (placed != 0) {
    Unmap(std::exchange(created.layout, nullptr));
    created.beaten = !replace && error == EEXIST;
    created.failure = std::string("could not be ") + (replace ? "replaced" : "created") + " (" +
                      ErrorText(error) + ")";
  }
  return created;
}

// Why the directory is no place for the user's space, or "": the XDG base
// directory rules trust a runtime directory only when it is the user's own
// and nobody else may even look into it.
std::string DirectoryProblem(int directory) {
  struct stat status {};
  if (directory < 0 || fstat(directory, &status) != 0) {
    return "cannot be opened (" + ErrorText(errno) + ")";
  }
  if (status.st_uid != geteuid()) return "belongs to " + UserText(status.st_uid);
  if ((status.st_mode & 07777) != 0700) {
    return "has mode " + ModeText(status.st_mode) + ", not 0700";
  }
  return "";
}

const char kDirectoryRemedy[] =
    "To share one with your other programs, set XDG_RUNTIME_DIR to a directory of yours "
    "of mode 0700, as the login makes /run/user/UID";

// The directory checked, open.
struct TrustedDirectory {
  FileDescriptor fd;
  std::string problem;
};

TrustedDirectory OpenDirectory(const std::string& path) {
  FileDescriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string problem = DirectoryProblem(directory.get());
  return {std::move(directory), std::move(problem)};
}

// What a waiter says of the thread that holds the lock, from /proc.
SpaceHolder DescribeHolder(std::uint32_t thread) {
  SpaceHolder holder;
  holder.pid = static_cast<std::int32_t>(thread);
  std::ifstream status("/proc/" + std::to_string(thread) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("State:\t", 0) == 0 && line.size() > 7) {
      holder.stopped = line[7] == 'T' || line[7] == 't';
    } else if (line.rfind("Tgid:\t", 0) == 0) {
      holder.pid = std::atoi(line.c_str() + 6);
    }
  }
  std::ifstream(std::string("/proc/") + std::to_string(holder.pid) + "/comm") >> holder.program;
  return holder;
}

// Whether a thread of that id exists, of any user.
bool ThreadExists(std::uint32_t thread) {
  return kill(static_cast<pid_t>(thread), 0) == 0 || errno == EPERM;
}

void Futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value,
           const timespec* timeout) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, timeout, nullptr,
          0);
}

// How often a waiter looks whether the holder still exists: one killed
// wakes nobody.
constexpr std::chrono::milliseconds kHolderCheck{20};

void LockContended(SpaceLayout& layout, std::uint32_t self, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  std::atomic<std::uint32_t>& owner = layout.lock.owner;
  const Clock::time_point deadline = Clock::now() + patience;
  for (;;) {
    std::uint32_t seen = owner.load(std::memory_order_relaxed);
    if (seen == 0) {
      // Others may be asleep on it still: whoever lets go wakes one.
      if (owner.compare_exchange_strong(seen, self | kLockWaiters, std::memory_order_acquire)) {
        return;
      }
      continue;
    }
    const std::uint32_t holder = seen & ~kLockWaiters;
    if (!ThreadExists(holder)) {
      if (owner.compare_exchange_strong(seen, self | kLockWaiters, std::memory_order_acquire)) {
        // Its holder is gone: killed in the middle of an access, or a
        // thread of before a restart when the file outlived it. What it had
        // written stays written. A holder killed in the middle of a reset or
        // of bytes received from the line can leave a device torn (half
        // reset, a FIFO half filled); brimo-io sim reset mends it.
        ++layout.state.lock_recoveries;
        return;
      }
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      const SpaceHolder described = DescribeHolder(holder);
      throw SpaceError(SpaceError::Kind::kHeld, HeldText(described, patience), described);
    }
    if ((seen & kLockWaiters) == 0 &&
        !owner.compare_exchange_strong(seen, seen | kLockWaiters, std::memory_order_relaxed)) {
      continue;
    }
    const auto nap = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::min<Clock::duration>(deadline - now, kHolderCheck));
    const timespec timeout{static_cast<time_t>(nap.count() / 1000000000),
                           static_cast<long>(nap.count() % 1000000000)};
    Futex(owner, FUTEX_WAIT, seen | kLockWaiters, &timeout);
  }
}

}  // namespace

const ProcessIdentity& CurrentProcess() {
  static std::once_flag learnt;
  std::call_once(learnt, [] {
    LearnProcessIdentity();
    pthread_atfork(nullptr, nullptr, LearnProcessIdentity);
  });
  return process_identity;
}

void LockSpace(SpaceLayout& layout, std::chrono::milliseconds patience) {
  const std::uint32_t self = ThreadId();
  std::uint32_t free = 0;
  if (layout.lock.owner.compare_exchange_strong(free, self, std::memory_order_acquire)) return;
  LockContended(layout, self, patience);
}

void UnlockSpace(SpaceLayout& layout) {
  if ((layout.lock.owner.exchange(0, std::memory_order_release) & kLockWaiters) != 0) {
    Futex(layout.lock.owner, FUTEX_WAKE, 1, nullptr);
  }
}

void ReleaseIfHeld(SpaceLayout& layout) {
  if ((layout.lock.owner.load() & ~kLockWaiters) == ThreadId()) UnlockSpace(layout);
}

void WakeWaiters(SpaceLayout& layout) { Futex(layout.changes, FUTEX_WAKE, INT_MAX, nullptr); }

void ReleaseLayout(SpaceLayout* layout, std::size_t mapped_size) { munmap(layout, mapped_size); }

bool RunGuarded(void (*body)(void*), void* context) {
  sigjmp_buf landing;
  sigjmp_buf* const outer = fault_landing;
  if (sigsetjmp(landing, 0) != 0) {
    fault_landing = outer;
    return false;
  }
  fault_landing = &landing;
  try {
    body(context);
  } catch (...) {
    fault_landing = outer;
    throw;
  }
  fault_landing = outer;
  return true;
}

void IoSpace::WaitForChange(std::uint32_t seen, const std::atomic<bool>* stop) const {
  const timespec nap{kStopCheck.count() / 1000, 0};
  auto wait = [&] {
    while (stop == nullptr || !stop->load()) {
      SpaceLayout& layout = *layout_.load();
      layout.watching.store(1);
      if (layout.changes.load() != seen) return;
      Futex(layout.changes, FUTEX_WAIT, seen, stop != nullptr ? &nap : nullptr);
    }
  };
  Guarded(wait);
}

void IoSpace::WakeWatchers() {
  auto wake = [this] {
    SpaceLayout& layout = *layout_.load();
    layout.changes.fetch_add(1);
    layout.watching.store(0);
    WakeWaiters(layout);
  };
  Guarded(wake);
}

SpaceDirectory FindSpaceDirectory(const char* runtime_variable,
                                  const std::string& login_directory) {
  if (runtime_variable == nullptr || *runtime_variable == '\0') {
    if (std::string problem = OpenDirectory(login_directory).problem; !problem.empty()) {
      return {login_directory,
              "XDG_RUNTIME_DIR is not set, and " + login_directory + " " + problem};
    }
    return {login_directory, ""};
  }
  const std::string path = runtime_variable;
  if (path.front() != '/') {
    return {path, "XDG_RUNTIME_DIR is " + path + ", not an absolute path"};
  }
  if (std::string problem = OpenDirectory(path).problem; !problem.empty()) {
    return {path, "XDG_RUNTIME_DIR names " + path + ", which " + problem};
  }
  return {path, ""};
}

std::unique_ptr<IoSpace> IoSpace::OpenPrivate(std::string why) {
  void* memory = mmap(nullptr, sizeof(SpaceLayout), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* layout = new (memory) SpaceLayout{};
  InitializeLayout(*layout);
  return std::unique_ptr<IoSpace>(
      new IoSpace(layout, sizeof(SpaceLayout), false, std::move(why), ""));
}

std::unique_ptr<IoSpace> IoSpace::OpenUserSpace(const std::string& distrusted) {
  const SpaceDirectory found =
      FindSpaceDirectory(getenv("XDG_RUNTIME_DIR"), "/run/user/" + std::to_string(geteuid()));
  if (!found.problem.empty()) return PrivateSpace(found.problem, kDirectoryRemedy);
  // Checked again as opened: it is the one used from here on.
  const TrustedDirectory directory = OpenDirectory(found.path);
  if (!directory.problem.empty()) {
    return PrivateSpace(found.path + " " + directory.problem, kDirectoryRemedy);
  }
  const std::string path = found.path + "/" + SpaceFileName();
  const std::string file = "the simulated I/O space's file " + path + " ";
  // Processes that start together may each make a space: the first one
  // put in place is the one they all use.
  std::string distrust = distrusted;
  for (;;) {
    struct stat entry {};
    const Opened existing = !distrust.empty() && lstat(path.c_str(), &entry) == 0
                                ? Opened{nullptr, distrust, entry.st_ino}
                                : OpenExisting(directory.fd.get());
    if (existing.layout != nullptr) {
      auto space = std::unique_ptr<IoSpace>(
          new IoSpace(existing.layout, sizeof(SpaceLayout), true, path, ""));
      space->file_identity_ = existing.inode;
      return space;
    }
    const bool refused = !existing.problem.empty();
    const Created created = CreateFresh(found.path, refused, existing.inode);
    if (created.beaten) {
      // Another process put a space there first: that is the one to use.
      distrust.clear();
      continue;
    }
    if (created.layout != nullptr) {
      auto space = std::unique_ptr<IoSpace>(new IoSpace(
          created.layout, sizeof(SpaceLayout), true, path,
          refused ? file + existing.problem + ", so it was not trusted: a fresh space replaced it"
                  : ""));
      space->file_identity_ = created.inode;
      return space;
    }
    if (!refused) return PrivateSpace(file + created.failure, created.remedy);
    return PrivateSpace(
        file + existing.problem + ", so it was not trusted, and it " + created.failure,
        created.remedy.empty() ? "Remove or rename it to share the simulated I/O space again"
                               : created.remedy);
  }
}

bool IoSpace::FollowReplacement() {
  if (!shared_) return false;
  const std::lock_guard<std::mutex> moving(moving_);
  const TrustedDirectory directory = OpenDirectory(where_.substr(0, where_.rfind('/')));
  if (!directory.problem.empty()) return false;
  const Opened found = OpenExisting(directory.fd.get());
  if (found.layout == nullptr) return false;
  if (found.inode == file_identity_) {
    Unmap(found.layout);
    return false;
  }
  MoveTo(found.layout, found.inode);
  return true;
}

}  // namespace zkbrimo::simulated
