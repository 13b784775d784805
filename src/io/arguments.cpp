#include "io/arguments.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "io/io_text.h"
#include "port/number_text.h"

namespace brimo::io {
namespace {

bool IsBlankText(std::string_view text) {
  for (const char c : text) {
    if (!port::IsBlank(c)) return false;
  }
  return true;
}

// Runs reading on the text that the number rules are to read: the text
// itself, or a C-style number written as the rules write it ("0x300" as
// "&H300", "0xC000" as "49152"). A refusal names the text as it was given.
template <typename Reading>
auto ReadArgument(std::string_view text, std::string_view name, port::Transfer transfer,
                  Reading reading) {
  if (IsBlankText(text)) throw InputError(text::EmptyArgument(name));
  const std::optional<std::string> rules_text = port::FromCStyleNumber(text);
  try {
    return reading(rules_text ? std::string_view(*rules_text) : text);
  } catch (const port::EntryOutOfRange& e) {
    const port::EntryOutOfRange as_given(e.entry(), text, e.lowest(), e.highest());
    throw InputError(port::EntryOutOfRangeMessage(as_given, name, transfer, ""));
  } catch (const port::CStylePrefixEntry& e) {
    throw InputError(text::NotACStyleNumber(name, text, e.prefix()));
  } catch (const port::UnreachedDigitsEntry& e) {
    throw InputError(port::UnreachedDigitsMessage(e, name, ""));
  } catch (const port::PartlyReadEntry& e) {
    throw InputError(port::PartlyReadMessage(e, name, text::kHowToMeanZero, ""));
  } catch (const port::ForeignCharacterEntry& e) {
    throw InputError(port::ForeignCharacterMessage(e, name, ""));
  }
}

// What a number reads as, refusing text that reads other than it looks;
// nothing when it lies outside the signed 32-bit range.
std::optional<double> WholeTextNumber(std::string_view rules_text) {
  try {
    port::PortFromText(rules_text);
  } catch (const port::EntryOutOfRange&) {
    return std::nullopt;
  }
  return port::NumberFromText(rules_text);
}

constexpr port::Transfer kNoTransfer{TransferWidth::kByte, false};

}  // namespace

int Bytes(TransferWidth width) {
  return width == TransferWidth::kByte ? 1 : width == TransferWidth::kWord ? 2 : 4;
}

int Bits(TransferWidth width) { return 8 * Bytes(width); }

std::uint32_t FullMask(TransferWidth width) {
  return width == TransferWidth::kDword ? 0xFFFFFFFFu : (1u << Bits(width)) - 1;
}

std::uint16_t PortArgument(std::string_view text) {
  const std::optional<std::int32_t> port =
      ReadArgument(text, text::kPort, kNoTransfer,
                 [](std::string_view rules_text) -> std::optional<std::int32_t> {
                   try {
                     return port::PortFromText(rules_text);
                   } catch (const port::EntryOutOfRange&) {
                     return std::nullopt;
                   }
                 });
  if (!port || *port < 0 || *port > 0xFFFF) {
    throw InputError(text::NotAPort(text, port::NegativePortHint(text)));
  }
  return static_cast<std::uint16_t>(*port);
}

std::uint32_t BitsArgument(std::string_view text, std::string_view name,
                           port::Transfer transfer) {
  return ReadArgument(text, name, transfer, [&](std::string_view rules_text) {
    return port::WriteBitsFromText(rules_text, transfer.width);
  });
}

std::uint32_t WholeNumberArgument(std::string_view text, std::string_view name,
                                  std::uint32_t lowest, std::uint32_t highest) {
  const std::optional<double> number = ReadArgument(text, name, kNoTransfer, WholeTextNumber);
  if (!number || *number != std::floor(*number) || *number < lowest || *number > highest) {
    throw InputError(text::NotAWholeNumber(name, text, lowest, highest));
  }
  return static_cast<std::uint32_t>(*number);
}

bool IsWidthOption(std::string_view word) {
  return word == "-8" || word == "-16" || word == "-32";
}

TransferWidth TakeWidthOption(std::span<const std::string_view>& words) {
  if (words.empty()) return TransferWidth::kByte;
  const std::string_view first = words.front();
  if (!IsWidthOption(first)) {
    // "-64 0x300" is a width mistyped, not a negative port.
    const bool like_a_width =
        first.size() > 1 && first.front() == '-' &&
        std::all_of(first.begin() + 1, first.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (like_a_width && words.size() > 1) throw InputError(text::NotAWidth(first));
    return TransferWidth::kByte;
  }
  words = words.subspan(1);
  return WidthArgument(first);
}

TransferWidth WidthArgument(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text == "8") return TransferWidth::kByte;
  if (text == "16") return TransferWidth::kWord;
  if (text == "32") return TransferWidth::kDword;
  throw InputError(text::NotAWidth(text));
}

std::chrono::microseconds PauseArgument(std::string_view text) {
  constexpr std::int64_t kLongest = 3600LL * 1000 * 1000;
  // A number of whole and tenths, hundredths, ... of a unit: "10", "1.5".
  std::int64_t number = 0;
  std::int64_t fraction_scale = 1;
  std::size_t at = 0;
  bool point = false;
  bool digit = false;
  // Twelve digits at most: a pause up to an hour needs no more, and in
  // microseconds they stay far inside 64 bits.
  for (; at < text.size() && at < 13; ++at) {
    if (text[at] == '.' && !point) {
      point = true;
    } else if (text[at] >= '0' && text[at] <= '9') {
      number = number * 10 + (text[at] - '0');
      fraction_scale *= point ? 10 : 1;
      digit = true;
    } else {
      break;
    }
  }
  const std::string_view unit = text.substr(at);
  const std::int64_t scale = unit == "us" ? 1 : unit == "ms" ? 1000 : unit == "s" ? 1000000 : 0;
  // Whole microseconds only, at most an hour.
  if (!digit || scale == 0 || number * scale % fraction_scale != 0 ||
      number * scale / fraction_scale > kLongest) {
    throw InputError(text::NotAPause(text));
  }
  return std::chrono::microseconds(number * scale / fraction_scale);
}

}  // namespace brimo::io
