#include "port_helper_session.h"

#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "driver_status.h"
#include "port_messages.h"

namespace zkbrimo {
namespace {

std::vector<gid_t> SessionGroups() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  groups.push_back(getegid());
  return groups;
}

// A helper that is awake answers within a few microseconds.
constexpr auto kWaitAwakeForAnswer = std::chrono::microseconds(50);

// The sessions of this process, whose connections a forked child lets go of.
// The lock is held across fork(), so that a child never inherits it locked.
std::mutex sessions_lock;
std::vector<PortHelperSession*> sessions;

// The helper asks for a death signal when its parent ends, and the kernel
// takes the thread that started it for that parent, not the process: a
// helper started by a short-lived thread (a worker pool's, a window's call
// thread that is replaced) would be killed when that thread ends. So every
// helper of a process is started by one thread that lives as long as the
// process.
class StarterThread {
 public:
  // The starter of this process; a forked child, which has no such thread,
  // gets one of its own on its first start.
  static StarterThread& OfThisProcess() {
    alignas(StarterThread) static unsigned char storage[sizeof(StarterThread)];
    // Never destroyed: the thread may still wait on it while the program ends.
    static StarterThread* const starter = new (storage) StarterThread;
    [[maybe_unused]] static const int renewed_in_children = pthread_atfork(
        [] { starter->lock_.lock(); }, [] { starter->lock_.unlock(); },
        // The child has only the thread that forked, and a copy of the
        // parent's waiters that will never wake.
        [] { new (storage) StarterThread; });
    return *starter;
  }

  // Runs start on the starter thread and gives its result: 0, or the errno
  // that start or the making of the thread gave.
  int Run(const std::function<int()>& start) {
    std::unique_lock<std::mutex> lock(lock_);
    if (process_ != getpid()) {
      if (const int error = MakeThread()) return error;
      process_ = getpid();
    }
    changed_.wait(lock, [this] { return !job_; });
    int result = 0;
    bool done = false;
    job_ = [&] {
      result = start();
      done = true;
    };
    changed_.notify_all();
    changed_.wait(lock, [&] { return done; });
    return result;
  }

 private:
  int MakeThread() {
    // No signal of the program's is ever handled on this thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    int error = pthread_create(&thread, nullptr, &Serve, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (error == 0) error = pthread_detach(thread);
    return error;
  }

  static void* Serve(void* self) {
    auto& starter = *static_cast<StarterThread*>(self);
    std::unique_lock<std::mutex> lock(starter.lock_);
    while (true) {
      starter.changed_.wait(lock, [&] { return static_cast<bool>(starter.job_); });
      starter.job_();
      starter.job_ = nullptr;
      starter.changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> job_;  // empty while none waits
  pid_t process_ = 0;          // the process whose thread runs the jobs
};

}  // namespace

PortHelperSession::PortHelperSession(std::string helper, std::string group)
    : helper_(std::move(helper)), group_(std::move(group)) {
  // SOCK_CLOEXEC covers exec only. A child that fork() made and that runs on
  // without exec would keep the connection open: the parent, as it ends,
  // closes its end and waits for its helper, which would see no end of file
  // while the child lives.
  [[maybe_unused]] static const int let_go_in_children = pthread_atfork(
      [] { sessions_lock.lock(); }, [] { sessions_lock.unlock(); },
      [] {
        for (PortHelperSession* session : sessions) session->LetGoOfParentsHelper();
        sessions_lock.unlock();
      });
  const std::lock_guard<std::mutex> lock(sessions_lock);
  sessions.push_back(this);
}

PortHelperSession::~PortHelperSession() {
  if (Running()) End();
  const std::lock_guard<std::mutex> lock(sessions_lock);
  sessions.erase(std::find(sessions.begin(), sessions.end(), this));
}

void PortHelperSession::LetGoOfParentsHelper() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  helper_pid_ = 0;
}

bool PortHelperSession::Running() const { return socket_ >= 0 && owner_ == getpid(); }

std::optional<std::size_t> PortHelperSession::Exchange(const std::uint8_t* message,
                                                       std::size_t size, std::uint8_t* answer,
                                                       std::size_t room) {
  if (!Running() && !Start()) return std::nullopt;
  ssize_t got = -1;
  if (SendMessage(socket_, message, size) == static_cast<ssize_t>(size)) {
    got = ReceiveMessage(socket_, answer, room, kWaitAwakeForAnswer);
  }
  if (got <= 0) {
    SetFailure(messages::HelperEnded(End()));
    return std::nullopt;
  }
  return static_cast<std::size_t>(got);
}

template <typename Answer>
std::optional<Answer> PortHelperSession::Understood(std::optional<Answer> answer) {
  if (!answer) {
    End();
    SetFailure(messages::HelperNotUnderstood(helper_));
  }
  return answer;
}

std::optional<PortAnswer> PortHelperSession::Transfer(const PortRequest& request) {
  const RequestMessage message = EncodeRequest(request);
  AnswerMessage answer{};
  const auto size = Exchange(message.data(), message.size(), answer.data(), answer.size());
  if (!size) return std::nullopt;
  return Understood(DecodeAnswer(answer.data(), *size));
}

std::optional<StepRun> PortHelperSession::TransferBatch(const std::vector<Step>& steps) {
  const Message message = EncodeBatch(steps);
  // One byte more than the longest answer, which makes a longer one wrong.
  Message answer(kBatchAnswerHeaderSize + kStepResultSize * steps.size() + 1);
  const auto size = Exchange(message.data(), message.size(), answer.data(), answer.size());
  if (!size) return std::nullopt;
  return Understood(DecodeBatchAnswer(answer.data(), *size, steps.size()));
}

bool PortHelperSession::Start() {
  // A connection still held from the parent is the parent's: the child
  // leaves it alone (it closes on exec) and starts a helper of its own.
  socket_ = -1;
  helper_pid_ = 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    SetFailure(messages::HelperNotStarted(helper_, errno));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kHelperDescriptor);
  // The helper starts with no signal blocked or ignored, whatever the
  // program did with its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string parent = std::to_string(getpid());
  char* arguments[] = {helper_.data(), parent.data(), nullptr};
  char* no_environment[] = {nullptr};
  pid_t pid = 0;
  const int error = StarterThread::OfThisProcess().Run([&] {
    return posix_spawn(&pid, helper_.c_str(), &actions, &attributes, arguments, no_environment);
  });
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    SetFailure(WhyNotStarted(error));
    return false;
  }
  socket_ = ends[0];
  helper_pid_ = pid;
  owner_ = getpid();
  return true;
}

std::string PortHelperSession::WhyNotStarted(int error) const {
  if (error == ENOENT) return messages::HelperMissing(helper_);
  if (error != EACCES) return messages::HelperNotStarted(helper_, error);
  const struct passwd* user = getpwuid(getuid());
  const std::string login = user != nullptr ? user->pw_name : std::to_string(getuid());
  switch (StandingIn(getgrnam(group_.c_str()), user, SessionGroups())) {
    case GroupStanding::kNoSuchGroup: return messages::NoPortGroup(group_);
    case GroupStanding::kNotMember: return messages::NotInPortGroup(login, group_);
    case GroupStanding::kNotInSession: return messages::PortGroupNotInSession(group_);
    case GroupStanding::kInSession: break;
  }
  return messages::HelperNotPermitted(helper_, group_, error);
}

std::optional<int> PortHelperSession::End() {
  // The helper ends when it sees the connection closed: shut down, it sees
  // that even while a child made without fork()'s handlers holds a copy.
  shutdown(socket_, SHUT_RDWR);
  close(socket_);
  socket_ = -1;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(helper_pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  helper_pid_ = 0;
  if (waited <= 0) return std::nullopt;  // the program reaps its children itself
  return status;
}

GroupStanding StandingIn(const struct group* group, const struct passwd* user,
                         const std::vector<gid_t>& session) {
  if (group == nullptr) return GroupStanding::kNoSuchGroup;
  if (std::find(session.begin(), session.end(), group->gr_gid) != session.end()) {
    return GroupStanding::kInSession;
  }
  if (user == nullptr) return GroupStanding::kNotMember;
  bool member = user->pw_gid == group->gr_gid;
  for (char** name = group->gr_mem; !member && name != nullptr && *name != nullptr; ++name) {
    member = std::strcmp(*name, user->pw_name) == 0;
  }
  return member ? GroupStanding::kNotInSession : GroupStanding::kNotMember;
}

}  // namespace zkbrimo
