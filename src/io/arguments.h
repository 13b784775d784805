// Reading the words of one command, on the command line or a script line:
// a port, a value, a mask, a count, a width, a duration. Numbers follow the
// window's number rules, plus C's 0x, 0o and 0b as shells write them, and
// must read whole and be whole; nothing that the rules would read other
// than it looks is taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
// option, a missing, extra or misplaced word): the usage may help.
class UsageError : public InputError {
 public:
  using InputError::InputError;
};

// "-8", "-16", "-32": a width, which stands right after the command's name.
bool IsWidthWord(std::string_view word);

// A command's usages as one line: "write ... or write ...".
std::string UsageText(std::span<const std::string_view> usages);

// The words of one command, its name first, read in order. A width word
// anywhere but right after the name is refused, unless "--" stood before
// it: after "--" every word is taken as it is ("write 0x300 -- -16"
// writes -16).
class CommandWords {
 public:
  // words: the name and what follows, "--" among them where given;
  // usages: the command's, for messages.
  CommandWords(std::span<const std::string_view> words,
               std::span<const std::string_view> usages);

  std::string_view name() const { return name_; }
  std::string usage() const { return UsageText(usages_); }
  // The width word, if one stands right after the name; a byte otherwise.
  TransferWidth TakeWidth();
  bool AtEnd() const { return next_ == words_.size(); }
  // Whether the next word is the keyword, "--" or not.
  bool NextIs(std::string_view keyword) const;
  // The next word; UsageError when there is none. what: "PORT" or "a value",
  // for the message about a width word that stands there.
  std::string_view Take(std::string_view what);
  // UsageError naming the next word when any is left.
  void RequireEnd() const;
  // Whether the word just taken stood after "--".
  bool TakenLiterally() const { return next_ > literal_from_; }

 private:
  std::string_view name_;
  std::span<const std::string_view> usages_;
  std::vector<std::string_view> words_;  // after the name, without "--"
  std::size_t literal_from_;             // the first word after "--"
  std::size_t next_ = 0;
};

// The port, 0 to FFFF. "&HFFFF" reads as -1 and is refused with the number
// to type instead; so are ports beyond the I/O space, fractions, and a bare
// 8, 16 or 32, which look like a width without its "-" (unless literal).
std::uint16_t PortArgument(std::string_view text, bool literal = false);

// The bits of a value or a mask of the width, signed or unsigned: a byte
// takes -256 to 255 and a word -65536 to 65535 (by the window's width
// table), a double word -2147483648 to 4294967295. name: "value", "mask".
std::uint32_t BitsArgument(std::string_view text, std::string_view name,
                           port::Transfer transfer);

// How many accesses: plain decimal digits, from 1 to highest. A count
// written as a port would be (0x80, &H80) is refused as one.
std::uint32_t CountArgument(std::string_view text, std::string_view command,
                            std::uint32_t highest);

// A whole number from lowest to highest, in any form the rules read whole.
// name: "time between reads", "number of reads".
std::uint32_t WholeNumberArgument(std::string_view text, std::string_view name,
                                  std::uint32_t lowest, std::uint32_t highest);

// The longest pause, wait or timeout.
inline constexpr std::chrono::microseconds kLongestDuration = std::chrono::hours(1);

// "10ms", "2s", "500us", "1.5s": whole microseconds, at most an hour.
std::chrono::microseconds DurationArgument(std::string_view text);

}  // namespace brimo::io
