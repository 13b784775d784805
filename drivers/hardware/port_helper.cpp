#include "port_helper.h"

#include <malloc.h>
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

// A batch and its answer take some hundred kilobytes, freed at its end. The
// allocator would give them back to the kernel, and the next batch would
// fault every page in again: a few microseconds each, far more in a
// virtual machine. Up to this much freed memory stays with the helper, and
// no allocation below it is mapped on its own (the most the allocator
// takes for that on 32-bit systems).
void KeepFreedMemory() {
  constexpr int kKeptMemory = 512 * 1024;
  mallopt(M_TRIM_THRESHOLD, kKeptMemory);
  mallopt(M_MMAP_THRESHOLD, kKeptMemory);
}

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

namespace {

// Why the access may not be made: the policy first, then the kernel.
std::optional<PortAnswer> Refusal(const PortRequest& request, const PortPolicy& policy,
                                  int ports_refused) {
  if (auto refusal = policy.Refusal(request)) {
    return PortAnswer{AnswerStatus::kRefused, 0, *refusal};
  }
  if (ports_refused != 0) {
    return PortAnswer{AnswerStatus::kPortsRefused, static_cast<std::uint32_t>(ports_refused), ""};
  }
  return std::nullopt;
}

class HelperStepPorts final : public StepPorts {
 public:
  HelperStepPorts(const PortPolicy& policy, int ports_refused, PortInstructions& ports)
      : policy_(policy), ports_refused_(ports_refused), ports_(ports) {}

  std::optional<StepRefusal> Refusal(const Step& step) override {
    const PortRequest request{step.kind == StepKind::kWrite ? Direction::kWrite : Direction::kRead,
                              step.bytes, static_cast<std::uint16_t>(step.port), step.value};
    auto refusal = zkbrimo::Refusal(request, policy_, ports_refused_);
    if (!refusal) return std::nullopt;
    if (refusal->status == AnswerStatus::kPortsRefused) {
      return StepRefusal{RunEnd::kPortsRefused, refusal->value, ""};
    }
    return StepRefusal{RunEnd::kRefused, 0, std::move(refusal->reason)};
  }
  std::uint32_t In(std::uint16_t port, int bytes) override { return ports_.In(port, bytes); }
  void Out(std::uint16_t port, int bytes, std::uint32_t value) override {
    ports_.Out(port, bytes, value);
  }

 private:
  const PortPolicy& policy_;
  int ports_refused_;
  PortInstructions& ports_;
};

}  // namespace

PortAnswer AnswerRequest(const PortRequest& request, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports) {
  if (auto refusal = Refusal(request, policy, ports_refused)) return *refusal;
  if (request.direction == Direction::kRead) {
    return {AnswerStatus::kDone, ports.In(request.port, request.bytes), ""};
  }
  ports.Out(request.port, request.bytes, request.value);
  return {AnswerStatus::kDone, 0, ""};
}

StepRun AnswerBatch(const std::vector<Step>& steps, const PortPolicy& policy, int ports_refused,
                    PortInstructions& ports) {
  HelperStepPorts step_ports(policy, ports_refused, ports);
  return RunSteps(steps, step_ports);
}

SessionEnd ServeRequests(int socket, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports) {
  auto wait_awake = std::chrono::microseconds(0);
  // One byte more than the longest batch: with MSG_TRUNC, recv() gives a
  // longer message's whole length, which makes it malformed.
  std::vector<std::uint8_t> message(kLongestBatch + 1);
  while (true) {
    const ssize_t received = ReceiveMessage(socket, message.data(), message.size(), wait_awake);
    if (received == 0) return SessionEnd::kPeerClosed;
    if (received < 0) return SessionEnd::kConnectionBroken;
    const auto size = static_cast<std::size_t>(received);
    const auto answered = [socket](const auto& answer) {
      return SendMessage(socket, answer.data(), answer.size()) ==
             static_cast<ssize_t>(answer.size());
    };
    bool sent = false;
    if (message[0] == kBatchMarker) {
      const auto steps = DecodeBatch(message.data(), size);
      if (!steps) return SessionEnd::kMalformedRequest;
      sent = answered(EncodeBatchAnswer(AnswerBatch(*steps, policy, ports_refused, ports)));
    } else {
      const auto request = DecodeRequest(message.data(), size);
      if (!request) return SessionEnd::kMalformedRequest;
      sent = answered(EncodeAnswer(AnswerRequest(*request, policy, ports_refused, ports)));
    }
    if (!sent) return SessionEnd::kConnectionBroken;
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
  KeepFreedMemory();
  switch (ServeRequests(kHelperDescriptor, policy, ports_refused, ports)) {
    case SessionEnd::kPeerClosed: return kHelperPeerClosed;
    case SessionEnd::kMalformedRequest: return kHelperMalformedRequest;
    case SessionEnd::kConnectionBroken: break;
  }
  return kHelperConnectionBroken;
}

}  // namespace zkbrimo
