// Any address and value text, any width: a write either fails with nothing
// written, or makes exactly one driver call of that width with exactly the
// bit pattern of the width table, computed here independently. Text with a
// character outside printable ASCII (but tab and line feed), or that is not
// blank or one whole number of the number rules, is refused and nothing else
// is.
//
// Input: one byte choosing the width, then the address text, "|", the value
// text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "fake_port_driver.h"
#include "port/number_text.h"
#include "port/port_transfer.h"

namespace {

using namespace brimo::port;

void Require(bool property) {
  if (!property) std::abort();
}

struct WidthRule {
  TransferWidth width;
  const char* function;
  double lowest;   // entries written
  double highest;
  double wrap;     // added to a negative entry
};

constexpr WidthRule kRules[] = {
    {TransferWidth::kByte, "ZkPortWritePortUchar", -256, 255, 256},
    {TransferWidth::kWord, "ZkPortWritePortUshort", -65536, 65535, 65536},
    {TransferWidth::kDword, "ZkPortWritePortUlong", -2147483648.0, 2147483647.0, 4294967296.0},
};

// What the transfers refuse to read, decided here independently of them:
// any character but printable ASCII, tab and line feed; or, once blanks are
// gone, anything but nothing at all or one whole number of the number
// rules' grammar (C's "0x" numbers, digits that reading never reaches, and
// text that reads only in part among it).
bool Misleading(std::string_view text) {
  std::string compact;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == ' ') continue;
    if (byte < 0x20 || byte > 0x7E) return true;
    compact += c;
  }
  static const std::regex kWholeNumber(
      "&[Hh][0-9A-Fa-f]+|&[Oo][0-7]+|[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([Ee][+-]?[0-9]+)?");
  return !compact.empty() && !std::regex_match(compact, kWholeNumber);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const WidthRule& rule = kRules[data[0] % 3];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t bar = rest.find('|');
  const std::string_view address = rest.substr(0, bar);
  const std::string_view value = bar == std::string_view::npos ? "" : rest.substr(bar + 1);

  const double entry = std::nearbyint(NumberFromText(value));
  const double port = std::nearbyint(NumberFromText(address));
  const bool entry_fits = entry >= -2147483648.0 && entry <= 2147483647.0 &&
                          entry >= rule.lowest && entry <= rule.highest;
  const bool port_fits = port >= -2147483648.0 && port <= 2147483647.0;

  FakePortDriver driver;
  const bool value_misleads = Misleading(value);
  const bool address_misleads = Misleading(address);
  try {
    WritePort(driver, address, value, rule.width);
  } catch (const CStylePrefixEntry& refusal) {
    Require(driver.calls.empty());
    Require(refusal.entry() == (value_misleads ? Entry::kValue : Entry::kAddress));
    return 0;
  } catch (const UnreachedDigitsEntry& refusal) {
    Require(driver.calls.empty());
    Require(refusal.entry() == (value_misleads ? Entry::kValue : Entry::kAddress));
    return 0;
  } catch (const ForeignCharacterEntry& refusal) {
    Require(driver.calls.empty());
    Require(refusal.entry() == (value_misleads ? Entry::kValue : Entry::kAddress));
    return 0;
  } catch (const PartlyReadEntry& refusal) {
    Require(driver.calls.empty());
    Require(refusal.entry() == (value_misleads ? Entry::kValue : Entry::kAddress));
    return 0;
  } catch (const EntryOutOfRange& refusal) {
    Require(!value_misleads && (refusal.entry() == Entry::kValue || !address_misleads));
    Require(driver.calls.empty());
    // The value is checked before the address.
    Require(refusal.entry() == (entry_fits ? Entry::kAddress : Entry::kValue));
    Require(!entry_fits || !port_fits);
    return 0;
  }
  Require(!value_misleads && !address_misleads);
  Require(entry_fits && port_fits);
  Require(driver.calls.size() == 1);
  const double pattern = entry < 0 ? entry + rule.wrap : entry;
  Require(driver.calls[0] == (RecordedCall{rule.function, static_cast<std::int32_t>(port),
                                           static_cast<std::uint32_t>(pattern)}));
  return 0;
}
