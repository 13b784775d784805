#include "port/port_transfer.h"

#include "port/number_text.h"

namespace brimo::port {
namespace {

// Runs one narrowing step; its overflow becomes a failure that names the
// entry and the range of entries the whole transfer accepts.
struct ValueRange {
  double lowest;
  double highest;
};

constexpr ValueRange kInt32Range{kInt32Lowest, kInt32Highest};

// A negative entry stands for the same bits as entry + 256 or + 65536.
ValueRange AcceptedValues(TransferWidth width) {
  switch (width) {
    case TransferWidth::kByte: return {-0x100, 0xFF};
    case TransferWidth::kWord: return {-0x10000, 0xFFFF};
    case TransferWidth::kDword: break;
  }
  return kInt32Range;
}

template <typename Narrowing>
auto NarrowEntry(Entry entry, std::string_view text, ValueRange accepted, Narrowing narrowing) {
  try {
    return narrowing();
  } catch (const OverflowError&) {
    throw EntryOutOfRange(entry, text, accepted.lowest, accepted.highest);
  }
}

// The port number goes to the driver unchanged: it is not tested against
// the I/O space, and a negative number passes as its 32-bit pattern.
std::int32_t PortNumber(double address, std::string_view address_text) {
  return NarrowEntry(Entry::kAddress, address_text, kInt32Range, [&] { return ToInt32(address); });
}

}  // namespace

EntryOutOfRange::EntryOutOfRange(Entry entry, std::string_view text, double lowest,
                                 double highest)
    : std::range_error(std::string(entry == Entry::kAddress ? "address" : "value") + " \"" +
                       std::string(text) + "\" is outside " + DecimalText(lowest) + " to " +
                       DecimalText(highest)),
      entry_(entry),
      text_(text),
      lowest_(lowest),
      highest_(highest) {}

std::string ReadPort(PortDriver& driver, std::string_view address_text, TransferWidth width,
                     DisplayFormat format) {
  const std::int32_t port = PortNumber(NumberFromText(address_text), address_text);
  std::int32_t value = 0;
  switch (width) {
    case TransferWidth::kByte:
      value = driver.ReadPortUchar(port);
      break;
    case TransferWidth::kWord:
      value = driver.ReadPortUshort(port);
      break;
    case TransferWidth::kDword:
      value = static_cast<std::int32_t>(driver.ReadPortUlong(port));
      break;
  }
  return format == DisplayFormat::kDec ? DecimalText(value) : HexText(value);
}

void WritePort(PortDriver& driver, std::string_view address_text, std::string_view value_text,
               TransferWidth width) {
  // The value converts first, whatever the width; a failure names the range
  // of entries that this width accepts.
  const ValueRange accepted = AcceptedValues(width);
  const std::int32_t entered = NarrowEntry(Entry::kValue, value_text, accepted, [&] {
    return ToInt32(NumberFromText(value_text));
  });
  switch (width) {
    case TransferWidth::kByte: {
      const std::int32_t unsigned_entry = entered < 0 ? entered + 0x100 : entered;
      const double address = NumberFromText(address_text);
      const std::uint8_t byte =
          NarrowEntry(Entry::kValue, value_text, accepted, [&] { return ToUInt8(unsigned_entry); });
      driver.WritePortUchar(PortNumber(address, address_text), byte);
      return;
    }
    case TransferWidth::kWord: {
      const std::int32_t unsigned_entry = entered < 0 ? entered + 0x10000 : entered;
      const double address = NumberFromText(address_text);
      const std::uint16_t word = NarrowEntry(Entry::kValue, value_text, accepted,
                                             [&] { return ToUInt16(unsigned_entry); });
      driver.WritePortUshort(PortNumber(address, address_text), word);
      return;
    }
    case TransferWidth::kDword:
      driver.WritePortUlong(PortNumber(NumberFromText(address_text), address_text),
                            static_cast<std::uint32_t>(entered));
      return;
  }
}

}  // namespace brimo::port
