// The space on Linux: a file in $XDG_RUNTIME_DIR that every process of the
// user maps, a robust process-shared mutex in it, and a futex on its change
// count.
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "io_space.h"
#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

ProcessIdentity process_identity;

void LearnProcessIdentity() {
  process_identity.pid = static_cast<std::int32_t>(getpid());
  process_identity.program.fill('\0');
  std::string_view(program_invocation_short_name)
      .substr(0, kProgramNameSize - 1)
      .copy(process_identity.program.data(), kProgramNameSize - 1);
}

std::string ErrorText(int error) { return std::strerror(error); }

// A file descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

SpaceLayout* MapLayout(int fd) {
  void* memory = mmap(nullptr, sizeof(SpaceLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<SpaceLayout*>(memory);
}

void Unmap(SpaceLayout* layout) { munmap(layout, sizeof(SpaceLayout)); }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the directory entry is not a space file of this user's, or "".
std::string EntryProblem(const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) return "is a symbolic link";
  if (!S_ISREG(entry.st_mode)) return "is not a regular file";
  if (entry.st_uid != geteuid()) {
    return "belongs to user " + std::to_string(entry.st_uid) + ", not to you (user " +
           std::to_string(geteuid()) + ")";
  }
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
};

// Maps the space file that the directory holds, when it is one of ours.
// No file at all is no problem; anything else that is not ours is.
Opened OpenExisting(int directory) {
  struct stat entry {};
  if (fstatat(directory, kSpaceFileName, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return {nullptr, "could not be examined (" + ErrorText(errno) + ")"};
  }
  if (std::string problem = EntryProblem(entry); !problem.empty()) return {nullptr, problem};
  // Opened without following a link and without blocking, and checked
  // again: it must be the very file just examined.
  const FileDescriptor fd(
      openat(directory, kSpaceFileName, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat opened {};
  if (fd.get() < 0 || fstat(fd.get(), &opened) != 0) {
    return {nullptr, "could not be opened (" + ErrorText(errno) + ")"};
  }
  if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
    return {nullptr, "was replaced while it was opened"};
  }
  if (std::string problem = EntryProblem(opened); !problem.empty()) return {nullptr, problem};
  SpaceLayout* layout = MapLayout(fd.get());
  if (layout == nullptr) return {nullptr, "could not be mapped (" + ErrorText(errno) + ")"};
  if (std::string problem = LayoutProblem(*layout); !problem.empty()) {
    Unmap(layout);
    return {nullptr, problem};
  }
  return {layout, ""};
}

// Makes a fresh space in a file of its own beside the space file, then puts
// it in its place: linked when there is none, renamed over the refused
// entry otherwise (a link is replaced, never followed). Nobody sees a space
// that is not ready.
SpaceLayout* CreateFresh(const std::string& directory_path, bool replace, std::string& failure) {
  std::string temporary = directory_path + "/." + kSpaceFileName + ".XXXXXX";
  const FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    failure = "could not be created in " + directory_path + " (" + ErrorText(errno) + ")";
    return nullptr;
  }
  SpaceLayout* layout = nullptr;
  if (fchmod(fd.get(), 0600) == 0 && ftruncate(fd.get(), sizeof(SpaceLayout)) == 0) {
    layout = MapLayout(fd.get());
  }
  if (layout == nullptr) {
    failure = "could not be created (" + ErrorText(errno) + ")";
    unlink(temporary.c_str());
    return nullptr;
  }
  InitializeLayout(*new (layout) SpaceLayout{});
  const std::string path = directory_path + "/" + kSpaceFileName;
  const int placed = replace ? rename(temporary.c_str(), path.c_str())
                             : link(temporary.c_str(), path.c_str());
  const int error = errno;
  if (!replace || placed != 0) unlink(temporary.c_str());
  if (placed != 0) {
    failure = std::string("could not be ") + (replace ? "replaced" : "created") + " (" +
              ErrorText(error) + ")";
    Unmap(layout);
    return nullptr;
  }
  return layout;
}

// The runtime directory must be the user's alone: another user who could
// write there could put a file of theirs in the space's place.
std::string DirectoryProblem(int directory, const std::string& path) {
  struct stat status {};
  if (directory < 0 || fstat(directory, &status) != 0) {
    return "XDG_RUNTIME_DIR names " + path + ", which cannot be opened (" + ErrorText(errno) + ")";
  }
  if (!S_ISDIR(status.st_mode)) return "XDG_RUNTIME_DIR names " + path + ", not a directory";
  if (status.st_uid != geteuid() || (status.st_mode & 022) != 0) {
    return "XDG_RUNTIME_DIR names " + path + ", which is not yours alone (user " +
           std::to_string(status.st_uid) + ", mode " + ModeText(status.st_mode) + ")";
  }
  return "";
}

const char kPrivateNote[] = ": this program uses a simulated I/O space of its own, which no other "
                            "program sees";

}  // namespace

const ProcessIdentity& CurrentProcess() {
  static std::once_flag learnt;
  std::call_once(learnt, [] {
    LearnProcessIdentity();
    // A child made by fork has a pid of its own.
    pthread_atfork(nullptr, nullptr, LearnProcessIdentity);
  });
  return process_identity;
}

void InitializeLock(SpaceLayout& layout) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&layout.lock.mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void LockSpace(SpaceLayout& layout) {
  const int result = pthread_mutex_lock(&layout.lock.mutex);
  if (result == 0) return;
  if (result == EOWNERDEAD) {
    // Its holder died in the middle of an access: what it had written
    // stays written, byte by byte, and every device's state is whole.
    pthread_mutex_consistent(&layout.lock.mutex);
    ++layout.state.lock_recoveries;
    return;
  }
  throw SpaceError("the simulated I/O space's lock cannot be taken (" + ErrorText(result) +
                   "): brimo-io sim reset starts the space afresh");
}

void UnlockSpace(SpaceLayout& layout) { pthread_mutex_unlock(&layout.lock.mutex); }

void WakeWaiters(SpaceLayout& layout) {
  syscall(SYS_futex, &layout.changes, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void ReleaseLayout(SpaceLayout* layout, std::size_t mapped_size) { munmap(layout, mapped_size); }

void IoSpace::WaitForChange(std::uint32_t seen) const {
  for (;;) {
    layout_->watching.store(1);
    if (layout_->changes.load() != seen) return;
    syscall(SYS_futex, &layout_->changes, FUTEX_WAIT, seen, nullptr, nullptr, 0);
  }
}

void IoSpace::WakeWatchers() {
  layout_->changes.fetch_add(1);
  layout_->watching.store(0);
  WakeWaiters(*layout_);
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
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    return OpenPrivate("XDG_RUNTIME_DIR is not set");
  }
  const std::string directory_path = runtime;
  if (directory_path.front() != '/') {
    return OpenPrivate("XDG_RUNTIME_DIR is not an absolute path (" + directory_path + ")");
  }
  const FileDescriptor directory(open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (std::string problem = DirectoryProblem(directory.get(), directory_path); !problem.empty()) {
    auto space = OpenPrivate(problem);
    space->notice_ = problem + kPrivateNote;
    return space;
  }
  // Processes that start together find, or make, one space: only one of
  // them at a time looks.
  flock(directory.get(), LOCK_EX);
  const std::string path = directory_path + "/" + kSpaceFileName;
  const Opened existing =
      distrusted.empty() ? OpenExisting(directory.get()) : Opened{nullptr, distrusted};
  if (existing.layout != nullptr) {
    return std::unique_ptr<IoSpace>(new IoSpace(existing.layout, sizeof(SpaceLayout), true, path, ""));
  }
  const bool refused = !existing.problem.empty();
  const std::string found = "the simulated I/O space's file " + path + " " + existing.problem;
  std::string failure;
  if (SpaceLayout* layout = CreateFresh(directory_path, refused, failure)) {
    std::string notice;
    if (refused) notice = found + ", so it was not trusted: a fresh space replaced it";
    return std::unique_ptr<IoSpace>(
        new IoSpace(layout, sizeof(SpaceLayout), true, path, std::move(notice)));
  }
  std::string why = refused ? found + ", so it was not trusted, and it " + failure
                            : "the simulated I/O space's file " + path + " " + failure;
  auto space = OpenPrivate(why);
  space->notice_ = why + kPrivateNote;
  return space;
}

}  // namespace zkbrimo::simulated
