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

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

bool AllZero(const std::uint8_t* first, const std::uint8_t* last) {
  return std::all_of(first, last, [](std::uint8_t byte) { return byte == 0; });
}

bool ValidWidth(int bytes) { return bytes == 1 || bytes == 2 || bytes == 4; }

}  // namespace

RequestMessage EncodeRequest(const PortRequest& request) {
  RequestMessage message{};
  message[0] = static_cast<std::uint8_t>(request.direction);
  message[1] = static_cast<std::uint8_t>(request.bytes);
  PutLittleEndian(&message[2], request.port, 2);
  PutLittleEndian(&message[4], request.value, 4);
  return message;
}

std::optional<PortRequest> DecodeRequest(const std::uint8_t* message, std::size_t size) {
  if (size != kRequestSize || !AllZero(message + 8, message + kRequestSize)) return std::nullopt;
  const std::uint8_t direction = message[0];
  const int bytes = message[1];
  const std::uint16_t port = static_cast<std::uint16_t>(GetLittleEndian(&message[2], 2));
  const std::uint32_t value = GetLittleEndian(&message[4], 4);
  if (!ValidWidth(bytes) || !FitsInIoSpace(port, bytes)) {
    return std::nullopt;
  }
  if (direction == static_cast<std::uint8_t>(Direction::kRead)) {
    if (value != 0) return std::nullopt;
    return PortRequest{Direction::kRead, bytes, port, 0};
  }
  if (direction == static_cast<std::uint8_t>(Direction::kWrite)) {
    if (bytes < 4 && (value >> (8 * bytes)) != 0) return std::nullopt;
    return PortRequest{Direction::kWrite, bytes, port, value};
  }
  return std::nullopt;
}

AnswerMessage EncodeAnswer(const PortAnswer& answer) {
  AnswerMessage message{};
  message[0] = static_cast<std::uint8_t>(answer.status);
  PutLittleEndian(&message[4], answer.value, 4);
  const std::size_t length = std::min(answer.reason.size(), kLongestReason);
  std::memcpy(&message[8], answer.reason.data(), length);
  return message;
}

std::optional<PortAnswer> DecodeAnswer(const std::uint8_t* message, std::size_t size) {
  if (size != kAnswerSize || !AllZero(message + 1, message + 4)) return std::nullopt;
  const auto status = static_cast<AnswerStatus>(message[0]);
  if (status != AnswerStatus::kDone && status != AnswerStatus::kRefused &&
      status != AnswerStatus::kPortsRefused) {
    return std::nullopt;
  }
  const auto* reason = reinterpret_cast<const char*>(&message[8]);
  const std::size_t length = strnlen(reason, kAnswerSize - 8);
  if (length > kLongestReason) return std::nullopt;
  return PortAnswer{status, GetLittleEndian(&message[4], 4), std::string(reason, length)};
}

ssize_t SendMessage(int socket, const std::uint8_t* message, std::size_t size) {
  ssize_t sent = 0;
  do {
    sent = send(socket, message, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

ssize_t ReceiveMessage(int socket, std::uint8_t* buffer, std::size_t size,
                       std::chrono::microseconds wait_awake) {
  const auto until = std::chrono::steady_clock::now() + wait_awake;
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t got = recv(socket, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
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
  if (request.bytes == 1) return what + " of port " + HexText(request.port);
  return what + " of ports " + HexText(request.port) + " to " +
         HexText(request.port + static_cast<std::uint32_t>(request.bytes) - 1);
}

}  // namespace zkbrimo
