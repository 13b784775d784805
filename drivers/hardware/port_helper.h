// The port helper: a small program that holds the capability cap_sys_rawio
// and makes port accesses for the hardware driver of one program, under the
// administrator's port policy. Only members of Brimo's group may run it (the
// file is root:<group>, mode 0750), so the program itself, with its toolkit
// and plugins, never holds the capability.
//
// The driver starts it with an empty environment, its end of a socket pair
// on kHelperDescriptor and the driver's process id as its one argument. It
// reads the port policy, asks the kernel for exactly the ports the policy
// lets some access touch, and then gives up every capability before its
// first request: whatever went wrong in decoding or serving a request could
// reach no other port, nor any other power of cap_sys_rawio. Per request it
// makes exactly one in or out instruction, or none when the policy or the
// kernel refuses; per batch, the run of steps in order (step_run.h), each
// access checked as a request is, stopping at the first refused. A
// malformed request or batch ends it without touching a port. It ends when
// the driver closes the connection or its process ends.
#pragma once

#include <cstdint>
#include <vector>

#include "helper_protocol.h"
#include "port_policy.h"

namespace zkbrimo {

// The seam between the helper and the port instructions. The installed
// helper has only the kernel's (port_helper_main.cpp); tests, fuzzing and
// the benchmark put a stand-in behind it.
class PortInstructions {
 public:
  virtual ~PortInstructions() = default;
  // Asks for ports first .. first + count - 1; 0, or the errno with which
  // the kernel refused them.
  virtual int Grant(std::uint16_t first, int count) = 0;
  virtual std::uint32_t In(std::uint16_t port, int bytes) = 0;
  virtual void Out(std::uint16_t port, int bytes, std::uint32_t value) = 0;
};

// Grants the ports that the policy lets some access touch: every port for
// every port, none when it refuses every access. 0, or the errno with which
// the kernel refused them.
int GrantUsablePorts(const PortPolicy& policy, PortInstructions& ports);

// One well-formed request: refused by the policy before anything else,
// refused by the kernel (ports_refused: the errno of GrantUsablePorts), or
// carried out with exactly one instruction.
PortAnswer AnswerRequest(const PortRequest& request, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports);

// A batch of well-formed steps, each access within the I/O space: made as
// AnswerRequest makes each access, until one is refused, an expect does
// not match or the run's time is up.
StepRun AnswerBatch(const std::vector<Step>& steps, const PortPolicy& policy, int ports_refused,
                    PortInstructions& ports);

enum class SessionEnd { kPeerClosed, kMalformedRequest, kConnectionBroken };

// Answers the requests and batches that arrive on the socket until the peer
// closes it or one is malformed (then without an answer).
SessionEnd ServeRequests(int socket, const PortPolicy& policy, int ports_refused,
                         PortInstructions& ports);

// What the helper's exit status says.
enum HelperExit {
  kHelperPeerClosed = 0,
  kHelperNotStartedByDriver = 2,  // wrong arguments, or no socket on its descriptor
  kHelperParentEnded = 3,
  kHelperMalformedRequest = 4,
  kHelperConnectionBroken = 5,
  kHelperKeptCapabilities = 6,  // the kernel would not take its capabilities back
};

// The helper's main. policy_file null: no policy file, every port (for
// stand-ins; the installed helper always names its policy file).
int RunPortHelper(int argc, char* argv[], const char* policy_file, PortInstructions& ports);

}  // namespace zkbrimo
