// What the hardware driver and the port helper say to each other over their
// socket pair (SOCK_SEQPACKET, one message per request or answer): one
// fixed-size request per port access, one fixed-size answer to it.
//
// Request, 16 bytes:
//   0      direction: 1 read, 2 write
//   1      width in bytes: 1, 2 or 4
//   2..3   port, little-endian; the access must end at or before port FFFF
//   4..7   value to write, little-endian; 0 for a read, and no wider than
//          the access for a write
//   8..15  reserved, 0
// Anything else is malformed, and the helper ends without touching a port.
//
// Answer, 256 bytes:
//   0      status (AnswerStatus)
//   1..3   reserved, 0
//   4..7   the value read (kDone), or the errno of the kernel's refusal
//          (kPortsRefused), little-endian
//   8..255 the reason for a refusal (kRefused), NUL-terminated
//
// A run of steps (step_run.h) travels as one batch and one batch answer.
// Batch, 16 bytes and 16 per step:
//   0      kBatchMarker (3): neither direction, so never a request
//   1..3   reserved, 0
//   4..5   the number of steps, little-endian, 1 to kMostSteps
//   6..15  reserved, 0
//   then per step:
//   0      kind: 1 read, 2 write, 3 expect, 4 pause
//   1      width in bytes: 1, 2 or 4; 0 for a pause
//   2..3   port, little-endian, as in a request; 0 for a pause
//   4..7   write: the value, no wider than the access; expect: the value
//          wanted, within the mask; pause: microseconds, 1 to
//          kLongestPause; read: 0
//   8..11  expect: the mask, not 0, no wider than the access; otherwise 0
//   12..15 reserved, 0
// Anything else is malformed, and the helper ends without touching a port.
//
// Batch answer, 272 bytes and 16 per result:
//   0      how the run ended (RunEnd)
//   1..3   reserved, 0
//   4..7   the steps completed, little-endian
//   8..11  the errno of the kernel's refusal (kPortsRefused), otherwise 0
//   12..15 reserved, 0
//   16..271 the reason for a refusal (kRefused), NUL-terminated
//   then per step made (and for kMismatch the expect that stopped the run):
//   0..3   the value read (0 for a write or pause), little-endian
//   4..7   reserved, 0
//   8..15  the time of the access or the pause's end, nanoseconds since
//          1970-01-01 00:00 UTC, little-endian
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "step_run.h"

namespace zkbrimo {

// The helper's end of the socket pair, the same in every helper.
inline constexpr int kHelperDescriptor = 3;

enum class Direction : std::uint8_t { kRead = 1, kWrite = 2 };

struct PortRequest {
  Direction direction;
  int bytes;
  std::uint16_t port;
  std::uint32_t value;
  bool operator==(const PortRequest&) const = default;
};

enum class AnswerStatus : std::uint8_t {
  kDone = 1,          // the one instruction was made
  kRefused = 2,       // not allowed (the port policy); the reason says why
  kPortsRefused = 3,  // the kernel refused the helper the ports
};

struct PortAnswer {
  AnswerStatus status;
  std::uint32_t value;
  std::string reason;
  bool operator==(const PortAnswer&) const = default;
};

inline constexpr std::size_t kRequestSize = 16;
inline constexpr std::size_t kAnswerSize = 256;
// Room for the reason text, without its terminating NUL.
inline constexpr std::size_t kLongestReason = kAnswerSize - 8 - 1;

using RequestMessage = std::array<std::uint8_t, kRequestSize>;
using AnswerMessage = std::array<std::uint8_t, kAnswerSize>;

RequestMessage EncodeRequest(const PortRequest& request);
// nullopt for a malformed request.
std::optional<PortRequest> DecodeRequest(const std::uint8_t* message, std::size_t size);

// A reason longer than kLongestReason is cut.
AnswerMessage EncodeAnswer(const PortAnswer& answer);
// nullopt for an answer that is not one.
std::optional<PortAnswer> DecodeAnswer(const std::uint8_t* message, std::size_t size);

inline constexpr std::uint8_t kBatchMarker = 3;
inline constexpr std::size_t kBatchHeaderSize = 16;
inline constexpr std::size_t kStepSize = 16;
inline constexpr std::size_t kLongestBatch = kBatchHeaderSize + kStepSize * kMostSteps;
inline constexpr std::size_t kBatchAnswerHeaderSize = 272;
inline constexpr std::size_t kStepResultSize = 16;
inline constexpr std::size_t kLongestBatchAnswer =
    kBatchAnswerHeaderSize + kStepResultSize * kMostSteps;

using Message = std::vector<std::uint8_t>;

// steps: 1 to kMostSteps well-formed steps (StepFault), each access within
// the I/O space.
Message EncodeBatch(const std::vector<Step>& steps);
// nullopt for a malformed batch.
std::optional<std::vector<Step>> DecodeBatch(const std::uint8_t* message, std::size_t size);

// A reason longer than kLongestReason is cut.
Message EncodeBatchAnswer(const StepRun& run);
// nullopt for an answer that is not one to a batch of step_count steps.
std::optional<StepRun> DecodeBatchAnswer(const std::uint8_t* message, std::size_t size,
                                         std::size_t step_count);

// Sends one message, retrying when a signal interrupts; a peer that is gone
// gives -1 with EPIPE, never the signal SIGPIPE. Gives what send() gives.
ssize_t SendMessage(int socket, const std::uint8_t* message, std::size_t size);

// Receives one message, retrying when a signal interrupts; with MSG_TRUNC,
// so that a longer message gives its whole length. Before it sleeps, it
// waits awake for up to wait_awake, yielding the processor to whoever needs
// it: the wake-up of a sleeping process can cost tens of microseconds on a
// virtual machine, several times the round trip itself.
ssize_t ReceiveMessage(int socket, std::uint8_t* buffer, std::size_t size,
                       std::chrono::microseconds wait_awake);

// "byte read of port &H3FF", "word write of ports &H37A to &H37B".
std::string AccessText(const PortRequest& request);

}  // namespace zkbrimo
