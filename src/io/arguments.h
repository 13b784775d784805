// Reading one word of a command line or a script line: a port, a value, a
// count, a width, a pause. Numbers follow the window's number rules, plus
// C's 0x, 0o and 0b as shells write them, and must read whole; nothing that
// the rules would read other than it looks is taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "port/port_transfer.h"
#include "port/transfer_messages.h"

namespace brimo::io {

using port::TransferWidth;

// A word that cannot be taken, with a message that says why in one or more
// sentences. Nothing has been accessed.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An input error in the shape of the command itself (an unknown command or
// option, a missing or extra word): the usage may help.
class UsageError : public InputError {
 public:
  using InputError::InputError;
};

int Bytes(TransferWidth width);  // 1, 2, 4
int Bits(TransferWidth width);   // 8, 16, 32
std::uint32_t FullMask(TransferWidth width);  // FF, FFFF, FFFFFFFF

// The port, 0 to FFFF. "&HFFFF" reads as -1 and is refused with the number
// to type instead; so are ports beyond the I/O space.
std::uint16_t PortArgument(std::string_view text);

// The bits that a value of the transfer's width stands for, by the window's
// width table: a byte takes -256 to 255, a word -65536 to 65535, a double
// word any signed 32-bit number. name: "value" or "mask".
std::uint32_t BitsArgument(std::string_view text, std::string_view name,
                           port::Transfer transfer);

// A whole number from lowest to highest. name: "count", "time between reads".
std::uint32_t WholeNumberArgument(std::string_view text, std::string_view name,
                                  std::uint32_t lowest, std::uint32_t highest);

// "-8", "-16", "-32".
bool IsWidthOption(std::string_view word);
// The width option that may come first among words, taken off them; byte
// when none does.
TransferWidth TakeWidthOption(std::span<const std::string_view>& words);
// "8", "16", "32", or the same as an option.
TransferWidth WidthArgument(std::string_view text);

// "10ms", "2s", "500us": whole units, at most an hour.
std::chrono::microseconds PauseArgument(std::string_view text);

}  // namespace brimo::io
