// Why the port helper does not trust a policy file, and what is wrong with a
// line of one, in words an administrator can act on. They are the reasons of
// the helper's refusals (see port_messages.h for the rest), and fit its
// answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zkbrimo::messages {

// glibc's English description of an errno, for every message of the helper
// and the hardware driver: every message is in English, and the port helper,
// which reads no file but the policy, must not load translations.
std::string DescribeError(int error);

// "&H378 to &H37A (read and write)": a range as brimo-io takes its ports.
std::string PolicyRange(std::uint16_t first, std::uint16_t last, bool writable);

// A policy file that is not used at all: every access is refused.
// absent: the name that is not there, the file itself or a directory on
// its way; path: the one whose look-up failed with error.
std::string PolicyMissing(std::string_view file, std::string_view absent);
std::string PolicyNotReached(std::string_view file, std::string_view path, int error);
std::string PolicyUnsafe(std::string_view file, std::string_view why);
std::string PolicyInvalid(std::string_view file, int line, std::string_view why);
std::string PolicyUnreadable(std::string_view file, int error);
std::string PolicyTooLong(std::string_view file, std::size_t limit);

// Why a policy file or one of its directories is unsafe.
std::string OwnedByUser(std::string_view path, unsigned uid);
std::string WritableByGroup(std::string_view path, unsigned gid);
std::string WritableByEveryone(std::string_view path);
std::string SymbolicLink(std::string_view path);
std::string NotARegularFile(std::string_view path);
std::string NotADirectory(std::string_view path);

// Why a line of a policy file is not valid.
std::string NotAPort(std::string_view word);
std::string RangeBackwards(std::uint16_t first, std::uint16_t last);
std::string NotAnAccess(std::string_view word);
std::string NoAccess();
std::string MoreThanOneEntry(std::string_view word);
std::string Overlaps(std::uint16_t first, std::uint16_t last, int other_line);

}  // namespace zkbrimo::messages
