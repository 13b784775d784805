// The driver's side of the port helper (port_helper.h): it starts the
// helper, at most one per process, and sends it one request per access or
// one batch per run of steps.
//
// The helper lives as long as the process, whatever thread made the first
// access: it is started by a thread kept for that, because the kernel's
// parent death signal follows the thread that started it, not the process.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "helper_protocol.h"

// From <grp.h> and <pwd.h>, which only StandingIn's callers need.
struct group;
struct passwd;

namespace zkbrimo {

class PortHelperSession {
 public:
  // helper: the helper program's path; group: the group whose members may
  // run it, named in the messages.
  PortHelperSession(std::string helper, std::string group);
  ~PortHelperSession();
  PortHelperSession(const PortHelperSession&) = delete;
  PortHelperSession& operator=(const PortHelperSession&) = delete;

  // Whether this process has a helper running. A forked child never has:
  // it lets go of the connection it inherited at once, as its parent's.
  bool Running() const;

  // Sends one request and gives the helper's answer; starts the helper
  // first when none runs for this process. When the helper cannot be
  // started, or ended before it answered, records why (SetFailure) and
  // gives nullopt; the next call starts a new one.
  std::optional<PortAnswer> Transfer(const PortRequest& request);
  // The same for a batch of steps (EncodeBatch's).
  std::optional<StepRun> TransferBatch(const std::vector<Step>& steps);

  // The running helper's process id; 0 when none runs.
  pid_t helper_pid() const { return Running() ? helper_pid_ : 0; }

 private:
  // Sends one message and receives its answer into answer; the answer's
  // size, or nullopt when the helper could not be started or ended first.
  std::optional<std::size_t> Exchange(const std::uint8_t* message, std::size_t size,
                                      std::uint8_t* answer, std::size_t room);
  // The answer when it was understood; otherwise ends the helper and
  // records that.
  template <typename Answer>
  std::optional<Answer> Understood(std::optional<Answer> answer);
  bool Start();
  std::string WhyNotStarted(int error) const;
  // Closes the connection and waits for the helper; its wait status.
  std::optional<int> End();
  // In a child that fork() just made: closes the parent's connection.
  void LetGoOfParentsHelper();

  std::string helper_;
  std::string group_;
  int socket_ = -1;
  pid_t helper_pid_ = 0;
  // The process that started the helper: a child made without fork()'s
  // handlers (_Fork, a raw clone) still holds the connection, and must not
  // take it for its own.
  pid_t owner_ = 0;
};

// Where the user stands with the group that may run the helper.
enum class GroupStanding {
  kInSession,     // this session has the group
  kNotInSession,  // a member, but added after this session began
  kNotMember,
  kNoSuchGroup,
};

// group: null when there is no such group; user: null when the user has no
// entry; session: the groups of this process (getgroups() and the effective
// group).
GroupStanding StandingIn(const struct group* group, const struct passwd* user,
                         const std::vector<gid_t>& session);

}  // namespace zkbrimo
