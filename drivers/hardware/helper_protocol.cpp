/*
 * Encodes and decodes the fixed-layout messages between the driver and the port helper:
 * single-access requests and their answers, and batches of steps with their run answers, every
 * multi-byte field little-endian. Each decoder returns nullopt for a message whose size, zero
 * padding, field ranges or field combinations differ from how the encoders lay it out, so a
 * message reads only one way. SendMessage and ReceiveMessage carry one message per call over a
 * socket, retrying when a signal interrupts, and AccessText names an access for messages.
 */
#include "helper_protocol.h"

#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io_space_bounds.h"
#include "port_text.h"

namespace zkbrimo {
namespace {

// Writes the low byte first, so port 0x3F8 over 2 bytes becomes F8 03.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reverses PutLittleEndian: F8 03 over 2 bytes reads back as 0x3F8.
std::uint32_t GetLittleEndian(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

bool AllZero(const std::uint8_t* first, const std::uint8_t* last) {
  return std::all_of(first, last, [](std::uint8_t byte) { return byte == 0; });
}

// The low half goes to at[0..3] and the high half to at[4..7]; a negative time passes through as
// its two's-complement bits.
void PutLittleEndian64(std::uint8_t* at, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  PutLittleEndian(at, static_cast<std::uint32_t>(bits), 4);
  PutLittleEndian(at + 4, static_cast<std::uint32_t>(bits >> 32), 4);
}

std::int64_t GetLittleEndian64(const std::uint8_t* at) {
  return static_cast<std::int64_t>(std::uint64_t{GetLittleEndian(at, 4)} |
                                   std::uint64_t{GetLittleEndian(at + 4, 4)} << 32);
}

// The reason field of an answer: NUL-terminated within size bytes.
void PutReason(std::uint8_t* at, const std::string& reason) {
  // Only the text is written: the NUL and padding after it are the zeros each encoder's message
  // starts with.
  std::memcpy(at, reason.data(), std::min(reason.size(), kLongestReason));
}

std::optional<std::string> GetReason(const std::uint8_t* at, std::size_t size) {
  const auto* reason = reinterpret_cast<const char*>(at);
  // No NUL within size bytes gives length == size, and the field is refused.
  const std::size_t length = strnlen(reason, size);
  if (length == size) return std::nullopt;
  // Nothing but NULs after the terminator: one answer reads one way.
  if (!AllZero(at + length, at + size)) return std::nullopt;
  return std::string(reason, length);
}

}  // namespace

RequestMessage EncodeRequest(const PortRequest& request) {
  RequestMessage message{};
  // Byte 0 is the direction, byte 1 the width, bytes 2–3 the port and bytes 4–7 the value; the
  // rest stays zero, as DecodeRequest demands.
  message[0] = static_cast<std::uint8_t>(request.direction);
  message[1] = static_cast<std::uint8_t>(request.bytes);
  PutLittleEndian(&message[2], request.port, 2);
  PutLittleEndian(&message[4], request.value, 4);
  return message;
}

std::optional<PortRequest> DecodeRequest(const std::uint8_t* message, std::size_t size) {
  // The size must be exact and every byte from 8 on zero.
  if (size != kRequestSize || !AllZero(message + 8, message + kRequestSize)) return std::nullopt;
  const std::uint8_t direction = message[0];
  const int bytes = message[1];
  const std::uint16_t port = static_cast<std::uint16_t>(GetLittleEndian(&message[2], 2));
  const std::uint32_t value = GetLittleEndian(&message[4], 4);
  // A double word at &HFFFE is refused, since &HFFFE + 3 passes &HFFFF.
  if (!ValidWidth(bytes) || !FitsInIoSpace(port, bytes)) {
    return std::nullopt;
  }
  if (direction == static_cast<std::uint8_t>(Direction::kRead)) {
    // A read carries no value, so anything but 0 is refused.
    if (value != 0) return std::nullopt;
    return PortRequest{Direction::kRead, bytes, port, 0};
  }
  if (direction == static_cast<std::uint8_t>(Direction::kWrite)) {
    // The value must fit the width: a byte write of 0x100 shifts to 1 and is refused; for 4 bytes
    // the check is skipped, since a 32-bit shift of a 32-bit value is undefined.
    if (bytes < 4 && (value >> (8 * bytes)) != 0) return std::nullopt;
    return PortRequest{Direction::kWrite, bytes, port, value};
  }
  return std::nullopt;
}

AnswerMessage EncodeAnswer(const PortAnswer& answer) {
  AnswerMessage message{};
  // Byte 0 is the status, bytes 1–3 zero, bytes 4–7 the value and the reason runs from byte 8.
  message[0] = static_cast<std::uint8_t>(answer.status);
  PutLittleEndian(&message[4], answer.value, 4);
  PutReason(&message[8], answer.reason);
  return message;
}

std::optional<PortAnswer> DecodeAnswer(const std::uint8_t* message, std::size_t size) {
  if (size != kAnswerSize || !AllZero(message + 1, message + 4)) return std::nullopt;
  const auto status = static_cast<AnswerStatus>(message[0]);
  // A status byte matching none of the three statuses is refused.
  if (status != AnswerStatus::kDone && status != AnswerStatus::kRefused &&
      status != AnswerStatus::kPortsRefused) {
    return std::nullopt;
  }
  const auto* reason = reinterpret_cast<const char*>(&message[8]);
  const std::size_t length = strnlen(reason, kAnswerSize - 8);
  // Text longer than an encoder writes is refused.
  if (length > kLongestReason) return std::nullopt;
  return PortAnswer{status, GetLittleEndian(&message[4], 4), std::string(reason, length)};
}

Message EncodeBatch(const std::vector<Step>& steps) {
  // Message(n) starts zero-filled, so every padding byte the decoder checks is already 0.
  Message message(kBatchHeaderSize + kStepSize * steps.size());
  message[0] = kBatchMarker;
  // The count takes bytes 4–5 of the header.
  PutLittleEndian(&message[4], static_cast<std::uint32_t>(steps.size()), 2);
  std::uint8_t* at = &message[kBatchHeaderSize];
  for (const Step& step : steps) {
    // Each step holds its kind in byte 0, width in 1, port in 2–3, value in 4–7 and mask in 8–11,
    // with the rest zero.
    at[0] = static_cast<std::uint8_t>(step.kind);
    at[1] = static_cast<std::uint8_t>(step.bytes);
    PutLittleEndian(at + 2, static_cast<std::uint32_t>(step.port), 2);
    PutLittleEndian(at + 4, step.value, 4);
    PutLittleEndian(at + 8, step.mask, 4);
    at += kStepSize;
  }
  return message;
}

std::optional<std::vector<Step>> DecodeBatch(const std::uint8_t* message, std::size_t size) {
  if (size < kBatchHeaderSize || message[0] != kBatchMarker ||
      !AllZero(message + 1, message + 4) || !AllZero(message + 6, message + kBatchHeaderSize)) {
    return std::nullopt;
  }
  const std::size_t count = GetLittleEndian(&message[4], 2);
  // An empty batch is refused, and the size must equal the header plus exactly count steps.
  if (count == 0 || count > kMostSteps || size != kBatchHeaderSize + kStepSize * count) {
    return std::nullopt;
  }
  std::vector<Step> steps;
  steps.reserve(count);
  for (const std::uint8_t* at = message + kBatchHeaderSize; at != message + size; at += kStepSize) {
    const Step step{static_cast<StepKind>(at[0]), at[1],
                    static_cast<std::int32_t>(GetLittleEndian(at + 2, 2)),
                    GetLittleEndian(at + 4, 4), GetLittleEndian(at + 8, 4)};
    // Applies the same checks RunStepsForCaller makes on the caller's steps, with pauses exempt
    // from the port check.
    if (!AllZero(at + 12, at + kStepSize) || StepFault(step) ||
        (step.kind != StepKind::kPause && !FitsInIoSpace(step.port, step.bytes))) {
      return std::nullopt;
    }
    steps.push_back(step);
  }
  return steps;
}

Message EncodeBatchAnswer(const StepRun& run) {
  // The header holds the end in byte 0, completed in 4–7, error in 8–11 and the reason from 16;
  // each result is a 4-byte value, 4 zero bytes and an 8-byte time.
  Message message(kBatchAnswerHeaderSize + kStepResultSize * run.results.size());
  message[0] = static_cast<std::uint8_t>(run.end);
  PutLittleEndian(&message[4], run.completed, 4);
  PutLittleEndian(&message[8], run.error, 4);
  PutReason(&message[16], run.reason);
  std::uint8_t* at = &message[kBatchAnswerHeaderSize];
  for (const StepResult& result : run.results) {
    PutLittleEndian(at, result.value, 4);
    PutLittleEndian64(at + 8, result.time_ns);
    at += kStepResultSize;
  }
  return message;
}

std::optional<StepRun> DecodeBatchAnswer(const std::uint8_t* message, std::size_t size,
                                         std::size_t step_count) {
  if (size < kBatchAnswerHeaderSize || (size - kBatchAnswerHeaderSize) % kStepResultSize != 0 ||
      !AllZero(message + 1, message + 4) || !AllZero(message + 12, message + 16)) {
    return std::nullopt;
  }
  StepRun run;
  run.end = static_cast<RunEnd>(message[0]);
  run.completed = GetLittleEndian(&message[4], 4);
  run.error = GetLittleEndian(&message[8], 4);
  // The reason field runs from byte 16 to the end of the header.
  auto reason = GetReason(&message[16], kBatchAnswerHeaderSize - 16);
  const std::size_t result_count = (size - kBatchAnswerHeaderSize) / kStepResultSize;
  const bool stopped = run.end != RunEnd::kDone;
  // A stopped run must have completed < step_count, so steps[completed] names a real step; with 3
  // steps, kMismatch at completed 1 needs exactly 2 results.
  const bool well_ended =
      (run.end == RunEnd::kDone && run.completed == step_count) ||
      (stopped && run.end >= RunEnd::kRefused && run.end <= RunEnd::kTimeUp &&
       run.completed < step_count);
  const bool extra_result = run.end == RunEnd::kMismatch;
  if (!reason || !well_ended || result_count != run.completed + (extra_result ? 1u : 0u) ||
      (run.error != 0) != (run.end == RunEnd::kPortsRefused) ||
      (!reason->empty() && run.end != RunEnd::kRefused)) {
    return std::nullopt;
  }
  run.reason = std::move(*reason);
  run.results.reserve(result_count);
  for (const std::uint8_t* at = message + kBatchAnswerHeaderSize; at != message + size;
       at += kStepResultSize) {
    // Bytes 4–7 of each result are padding and must be zero.
    if (!AllZero(at + 4, at + 8)) return std::nullopt;
    run.results.push_back({GetLittleEndian(at, 4), GetLittleEndian64(at + 8)});
  }
  return run;
}

ssize_t SendMessage(int socket, const std::uint8_t* message, std::size_t size) {
  ssize_t sent = 0;
  do {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; the return is the
    // byte count or -1.
    sent = send(socket, message, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

ssize_t ReceiveMessage(int socket, std::uint8_t* buffer, std::size_t size,
                       std::chrono::microseconds wait_awake) {
  // Polls without blocking for up to wait_awake, yielding between tries, and only then blocks.
  const auto until = std::chrono::steady_clock::now() + wait_awake;
  while (std::chrono::steady_clock::now() < until) {
    // With MSG_TRUNC the call returns a packet's full length even when it exceeds size, so an
    // oversized message fails the decoders' exact-size checks rather than being read cut short.
    const ssize_t got = recv(socket, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
    // Any error other than EAGAIN or EINTR returns at once.
    if (got >= 0 || (errno != EAGAIN && errno != EINTR)) return got;
    sched_yield();
  }
  ssize_t got = 0;
  do {
    got = recv(socket, buffer, size, MSG_TRUNC);
  } while (got < 0 && errno == EINTR);
  return got;
}

std::string AccessText(const PortRequest& request) {
  const std::string what = std::string(AccessName(request.bytes)) +
                           (request.direction == Direction::kRead ? " read" : " write");
  // A byte gives "byte read of port &H60"; wider accesses name their span, as "word write of ports
  // &H3F8 to &H3F9".
  if (request.bytes == 1) return what + " of port " + HexText(request.port);
  return what + " of ports " + HexText(request.port) + " to " +
         HexText(request.port + static_cast<std::uint32_t>(request.bytes) - 1);
}

}  // namespace zkbrimo
