#include "port_helper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>

#include "port_access_linux.h"

namespace zkbrimo {
namespace {

// Only the helper's socket stays: a descriptor the program left open (a
// file, an X connection) has no business in a process with the capability.
bool CloseInheritedDescriptors() {
  return close_range(0, kHelperDescriptor - 1, 0) == 0 &&
         close_range(kHelperDescriptor + 1, ~0U, 0) == 0;
}

// Right after an answer the next request often follows at once: a program
// that makes several accesses in a row.
constexpr auto kWaitAwakeAfterAnswer = std::chrono::microseconds(100);

bool IsPacketSocket(int descriptor) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
         type == SOCK_SEQPACKET;
}

}  // namespace

int GrantUsablePorts(const PortPolicy& policy, PortInstructions& ports) {
  for (const PortRange& range : policy.UsablePorts()) {
    if (const int error = ports.Grant(range.first, range.last - range.first + 1)) return error;
  }
  return 0;
}

PortAnswer AnswerRequest(const PortRequest& request, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports) {
  if (auto refusal = policy.Refusal(request)) return {AnswerStatus::kRefused, 0, *refusal};
  if (ports_refused != 0) {
    return {AnswerStatus::kPortsRefused, static_cast<std::uint32_t>(ports_refused), ""};
  }
  if (request.direction == Direction::kRead) {
    return {AnswerStatus::kDone, ports.In(request.port, request.bytes), ""};
  }
  ports.Out(request.port, request.bytes, request.value);
  return {AnswerStatus::kDone, 0, ""};
}

SessionEnd ServeRequests(int socket, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports) {
  auto wait_awake = std::chrono::microseconds(0);
  while (true) {
    // One byte more than a request: with MSG_TRUNC, recv() gives a longer
    // message's whole length, which makes it malformed.
    std::uint8_t message[kRequestSize + 1];
    const ssize_t size = ReceiveMessage(socket, message, sizeof message, wait_awake);
    if (size == 0) return SessionEnd::kPeerClosed;
    if (size < 0) return SessionEnd::kConnectionBroken;
    const auto request = DecodeRequest(message, static_cast<std::size_t>(size));
    if (!request) return SessionEnd::kMalformedRequest;
    const AnswerMessage answer =
        EncodeAnswer(AnswerRequest(*request, policy, ports_refused, ports));
    if (SendMessage(socket, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
      return SessionEnd::kConnectionBroken;
    }
    wait_awake = kWaitAwakeAfterAnswer;
  }
}

int RunPortHelper(int argc, char* argv[], const char* policy_file, PortInstructions& ports) {
  pid_t parent = 0;
  if (argc != 2) return kHelperNotStartedByDriver;
  const char* end = argv[1] + std::strlen(argv[1]);
  if (std::from_chars(argv[1], end, parent).ptr != end || parent <= 1) {
    return kHelperNotStartedByDriver;
  }
  // The helper must not outlive the program. The kernel clears the parent
  // death signal when it runs a program with file capabilities, so the
  // helper asks for it itself; the program may have ended before that, so
  // it then checks that its parent is still the one that started it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return kHelperParentEnded;
  if (!CloseInheritedDescriptors() || !IsPacketSocket(kHelperDescriptor)) {
    return kHelperNotStartedByDriver;
  }
  const PortPolicy policy = policy_file != nullptr ? PortPolicy::Judged(LoadPortPolicy(policy_file))
                                                   : PortPolicy::EveryPort();
  // The kernel's grant outlives the capability that it needed.
  const int ports_refused = GrantUsablePorts(policy, ports);
  if (!GiveUpCapabilities()) return kHelperKeptCapabilities;
  switch (ServeRequests(kHelperDescriptor, policy, ports_refused, ports)) {
    case SessionEnd::kPeerClosed: return kHelperPeerClosed;
    case SessionEnd::kMalformedRequest: return kHelperMalformedRequest;
    case SessionEnd::kConnectionBroken: break;
  }
  return kHelperConnectionBroken;
}

}  // namespace zkbrimo
