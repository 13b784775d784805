#include "io_machine.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zkbrimo::simulated {
namespace {

// CMOS clock: an MC146818.
constexpr std::uint8_t kCmosIndexMask = 0x7F;  // bit 7 masks the NMI
enum CmosRegisterIndex : std::uint8_t {
  kSeconds = 0x00, kMinutes = 0x02, kHours = 0x04, kWeekday = 0x06, kDay = 0x07, kMonth = 0x08,
  kYear = 0x09, kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C, kStatusD = 0x0D,
  kCentury = 0x32,  // where the PC's firmware keeps the century
};
constexpr std::uint8_t kAUpdateInProgress = 0x80;
constexpr std::uint8_t kBSet = 0x80, kBUpdateInterrupt = 0x10, kBBinary = 0x04, kB24Hours = 0x02;
constexpr std::uint8_t kCInterruptRequest = 0x80, kCUpdateEnded = 0x10;
constexpr std::uint8_t kDValidRam = 0x80;
constexpr std::uint8_t kHourPm = 0x80;
// 32.768 kHz time base, 1024 Hz periodic rate; 24 hours, BCD.
constexpr std::uint8_t kAAfterReset = 0x26, kBAfterReset = kB24Hours;
// UIP rises 244 us before the update cycle of 1984 us; the registers take
// their new values as it ends.
constexpr std::int32_t kUpdateInProgressMicroseconds = 244 + 1984;
constexpr std::int64_t kSecondsPerDay = 86400;

bool IsTimeRegister(std::uint8_t index) {
  return index == kSeconds || index == kMinutes || index == kHours ||
         (index >= kWeekday && index <= kYear) || index == kCentury;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (after Howard Hinnant's algorithms); any month is first brought
// into 1 to 12 by carrying into the year.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  if (month < 1) {
    month += 12;
    --year;
  }
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

ClockFields FieldsOf(std::int64_t seconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t in_day = seconds % kSecondsPerDay;
  if (in_day < 0) {
    in_day += kSecondsPerDay;
    --days;
  }
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t day_of_era = shifted - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  ClockFields fields{};
  fields.year = static_cast<std::int16_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  fields.month = static_cast<std::uint8_t>(month);
  fields.day = static_cast<std::uint8_t>(day_of_year - (153 * month_index + 2) / 5 + 1);
  fields.weekday = static_cast<std::uint8_t>((days % 7 + 11) % 7 + 1);  // 1970-01-01 was a Thursday
  fields.hour = static_cast<std::uint8_t>(in_day / 3600);
  fields.minute = static_cast<std::uint8_t>(in_day / 60 % 60);
  fields.second = static_cast<std::uint8_t>(in_day % 60);
  return fields;
}

std::int64_t SecondsOf(const ClockFields& fields) {
  return DaysFromCivil(fields.year, fields.month, fields.day) * kSecondsPerDay +
         fields.hour * 3600 + fields.minute * 60 + fields.second;
}

bool ClockSet(const CmosState& cmos) { return (cmos.status_b & kBSet) != 0; }

}  // namespace

ClockFields ClockTime(const CmosState& cmos, HostTime now) {
  return ClockSet(cmos) ? cmos.held : FieldsOf(now.local_seconds + cmos.clock_offset);
}

namespace {

// A count as the registers hold it: BCD unless register B asks for binary.
std::uint8_t Encode(const CmosState& cmos, int value) {
  if ((cmos.status_b & kBBinary) != 0) return static_cast<std::uint8_t>(value);
  return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10);
}
int Decode(const CmosState& cmos, std::uint8_t value) {
  if ((cmos.status_b & kBBinary) != 0) return value;
  return (value >> 4) * 10 + (value & 0x0F);
}

// In 12-hour mode the hours count 1 to 12 and bit 7 marks the afternoon.
std::uint8_t EncodeHour(const CmosState& cmos, int hour) {
  if ((cmos.status_b & kB24Hours) != 0) return Encode(cmos, hour);
  const int on_dial = hour % 12 == 0 ? 12 : hour % 12;
  return static_cast<std::uint8_t>(Encode(cmos, on_dial) | (hour >= 12 ? kHourPm : 0));
}
int DecodeHour(const CmosState& cmos, std::uint8_t value) {
  if ((cmos.status_b & kB24Hours) != 0) return Decode(cmos, value);
  return Decode(cmos, value & ~kHourPm & 0xFF) % 12 + ((value & kHourPm) != 0 ? 12 : 0);
}

// Register C's flags: an update cycle has ended since it was last read,
// unless SET stops the cycles.
std::uint8_t ClockFlags(const CmosState& cmos, HostTime now) {
  if (ClockSet(cmos) || now.local_seconds <= cmos.flags_read_second) return 0;
  const bool interrupt = (cmos.status_b & kBUpdateInterrupt) != 0;
  return static_cast<std::uint8_t>(kCUpdateEnded | (interrupt ? kCInterruptRequest : 0));
}

void WriteTimeRegister(CmosState& cmos, std::uint8_t index, std::uint8_t value, HostTime now) {
  ClockFields fields = ClockTime(cmos, now);
  switch (index) {
    case kSeconds: fields.second = static_cast<std::uint8_t>(Decode(cmos, value)); break;
    case kMinutes: fields.minute = static_cast<std::uint8_t>(Decode(cmos, value)); break;
    case kHours: fields.hour = static_cast<std::uint8_t>(DecodeHour(cmos, value)); break;
    case kWeekday: fields.weekday = static_cast<std::uint8_t>(Decode(cmos, value)); break;
    case kDay: fields.day = static_cast<std::uint8_t>(Decode(cmos, value)); break;
    case kMonth: fields.month = static_cast<std::uint8_t>(Decode(cmos, value)); break;
    case kYear: fields.year = static_cast<std::int16_t>(fields.year / 100 * 100 + Decode(cmos, value)); break;
    default:  // the century
      fields.year = static_cast<std::int16_t>(Decode(cmos, value) * 100 + fields.year % 100);
      break;
  }
  // While SET holds the clock the registers take what is written as it is,
  // so that a date can be set field by field; a running clock goes on from
  // the time written at once.
  if (ClockSet(cmos)) {
    cmos.held = fields;
  } else {
    cmos.clock_offset = SecondsOf(fields) - now.local_seconds;
  }
}

void WriteStatusB(CmosState& cmos, std::uint8_t value, HostTime now) {
  const bool was_set = ClockSet(cmos);
  const bool set = (value & kBSet) != 0;
  if (set && !was_set) {
    cmos.held = ClockTime(cmos, now);
    value &= static_cast<std::uint8_t>(~kBUpdateInterrupt);  // SET clears UIE
  }
  if (!set && was_set) {
    // The clock runs on from the time set; its next update is a second on.
    cmos.clock_offset = SecondsOf(cmos.held) - now.local_seconds;
    cmos.flags_read_second = now.local_seconds;
  }
  cmos.status_b = value;
}

std::uint8_t ReadCmos(CmosState& cmos, HostTime now) {
  const std::uint8_t value = CmosRegister(cmos, cmos.index, now);
  if (cmos.index == kStatusC) cmos.flags_read_second = now.local_seconds;
  return value;
}

void WriteCmos(CmosState& cmos, std::uint8_t value, HostTime now) {
  const std::uint8_t index = cmos.index;
  if (IsTimeRegister(index)) {
    WriteTimeRegister(cmos, index, value, now);
  } else if (index == kStatusA) {
    cmos.status_a = value & static_cast<std::uint8_t>(~kAUpdateInProgress);
  } else if (index == kStatusB) {
    WriteStatusB(cmos, value, now);
  } else if (index != kStatusC && index != kStatusD) {
    cmos.ram[index & kCmosIndexMask] = value;  // the alarm registers and RAM
  }
}

// Parallel port. Bits 6 and 7 of the control register do not exist and read
// as ones; bit 5 turns the data lines around so that the port reads them.
constexpr std::uint8_t kControlWritable = 0x3F;
constexpr std::uint8_t kControlReverse = 0x20;
// After reset: printer not held in reset (/INIT high), printer selected.
constexpr std::uint8_t kControlAfterReset = 0x0C;
// Status bits 0 to 2 are not wired and read as ones.
constexpr std::uint8_t kStatusUnused = 0x07;

// The loopback plug of a parallel port test ties each control output to a
// status input, and data bit 0 to one more:
//   pin 1 /STROBE    -> pin 13 SELECT     (C0, inverted -> S4)
//   pin 14 /AUTOFEED -> pin 12 PAPER END  (C1, inverted -> S5)
//   pin 16 /INIT     -> pin 10 /ACK       (C2          -> S6)
//   pin 17 /SELECT IN-> pin 11 BUSY       (C3, inverted -> S7, inverted)
//   pin 2 D0         -> pin 15 /ERROR     (D0          -> S3)
// The port inverts C0, C1, C3 on their way out and S7 on its way in. Data
// lines that the port does not drive are pulled high.
std::uint8_t ParallelStatus(const ParallelState& port) {
  const auto bit = [](unsigned value, int n) { return (value >> n) & 1u; };
  const unsigned control = port.control;
  const unsigned pin1 = bit(control, 0) ^ 1u;
  const unsigned pin14 = bit(control, 1) ^ 1u;
  const unsigned pin16 = bit(control, 2);
  const unsigned pin17 = bit(control, 3) ^ 1u;
  const unsigned pin2 = (control & kControlReverse) != 0 ? 1u : bit(port.data, 0);
  return static_cast<std::uint8_t>(kStatusUnused | pin2 << 3 | pin1 << 4 | pin14 << 5 |
                                   pin16 << 6 | (pin17 ^ 1u) << 7);
}

// 16550A UART, register offsets from its base.
enum UartRegister : std::uint16_t {
  kBuffer = 0,             // RBR / THR; DLL with DLAB
  kInterruptEnable = 1,    // IER; DLM with DLAB
  kInterruptIdentity = 2,  // IIR when read, FCR when written
  kLineControl = 3,
  kModemControl = 4,
  kLineStatus = 5,
  kModemStatus = 6,
  kScratch = 7,
};

constexpr std::uint8_t kLcrDivisorLatch = 0x80;
constexpr std::uint8_t kMcrLoopback = 0x10;
constexpr std::uint8_t kMcrWritable = 0x1F;
constexpr std::uint8_t kIerWritable = 0x0F;
constexpr std::uint8_t kIerReceived = 0x01, kIerTransmitterEmpty = 0x02,
                       kIerLineStatus = 0x04, kIerModemStatus = 0x08;
constexpr std::uint8_t kFcrEnable = 0x01, kFcrClearReceive = 0x02;
// What FCR keeps: enable, DMA mode and the receive trigger level.
constexpr std::uint8_t kFcrKept = 0xC9;
constexpr std::uint8_t kIirNothingPending = 0x01, kIirFifosEnabled = 0xC0;
constexpr std::uint8_t kIirLineStatus = 0x06, kIirReceived = 0x04, kIirTimeout = 0x0C,
                       kIirTransmitterEmpty = 0x02, kIirModemStatus = 0x00;
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrErrors = 0x1E,
                       kLsrTransmitterEmpty = 0x60, kLsrFifoError = 0x80;
// The errors that travel with a byte through the FIFO, which bit 7 sums up:
// parity, framing and break. An overrun is not one of them.
constexpr std::uint8_t kLsrByteErrors = 0x1C;
// Modem inputs in MSR's high bits, and their delta bits in its low ones.
constexpr std::uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr std::uint8_t kMsrTrailingEdgeRi = 0x04;
// The bench's terminal, on the far end of the line, is always ready.
constexpr std::uint8_t kTerminalReady = kMsrCts | kMsrDsr | kMsrDcd;
// The firmware leaves COM1 at 9600 baud (115200 / 12), 8N1.
constexpr std::uint8_t kFirmwareDivisor = 12;
constexpr std::uint8_t kFirmwareLineControl = 0x03;
constexpr unsigned kUartClockBaud = 115200;

bool FifosEnabled(const UartState& uart) { return (uart.fifo_control & kFcrEnable) != 0; }
int ReceiveCapacity(const UartState& uart) { return FifosEnabled(uart) ? kUartFifoSize : 1; }
int ReceiveTriggerLevel(const UartState& uart) {
  static constexpr int kLevels[] = {1, 4, 8, 14};
  return kLevels[uart.fifo_control >> 6];
}
std::uint8_t WordMask(const UartState& uart) {
  return static_cast<std::uint8_t>(0xFF >> (3 - (uart.line_control & 0x03)));
}

void ClearReceived(UartState& uart) {
  uart.received_first = 0;
  uart.received_count = 0;
}

void Receive(UartState& uart, std::uint8_t byte) {
  byte &= WordMask(uart);
  if (uart.received_count == ReceiveCapacity(uart)) {
    uart.line_status_errors |= kLsrOverrun;
    // Without FIFOs the new byte overwrites the holding register; with them
    // the FIFO keeps its bytes and the new one is lost.
    if (!FifosEnabled(uart)) uart.received[uart.received_first % kUartFifoSize] = byte;
    return;
  }
  uart.received[(uart.received_first + uart.received_count) % kUartFifoSize] = byte;
  ++uart.received_count;
}

// With nothing received, the holding register still gives the last byte.
std::uint8_t NextReceived(const UartState& uart) {
  const int at = uart.received_count == 0 ? uart.received_first + kUartFifoSize - 1
                                          : uart.received_first;
  return uart.received[at % kUartFifoSize];
}

std::uint8_t TakeReceived(UartState& uart) {
  const std::uint8_t byte = NextReceived(uart);
  if (uart.received_count == 0) return byte;
  uart.received_first = static_cast<std::uint8_t>((uart.received_first + 1) % kUartFifoSize);
  --uart.received_count;
  return byte;
}

void Transmit(UartState& uart, std::uint8_t byte) {
  uart.transmitter_holding = byte;
  byte &= WordMask(uart);
  // The line is as fast as the program: the byte leaves at once and the
  // transmitter is empty again.
  if ((uart.modem_control & kMcrLoopback) != 0) {
    Receive(uart, byte);
  } else {
    uart.transmitted[uart.transmitted_total % kTransmittedKept] = byte;
    ++uart.transmitted_total;
  }
  uart.transmitter_empty_pending = 1;
}

// In loopback the modem outputs come back as the inputs: RTS as CTS, DTR as
// DSR, OUT1 as RI, OUT2 as DCD. A change sets the input's delta bit; RI sets
// its bit only on its trailing edge.
void UpdateModemInputs(UartState& uart) {
  std::uint8_t inputs = kTerminalReady;
  if ((uart.modem_control & kMcrLoopback) != 0) {
    const unsigned mcr = uart.modem_control;
    inputs = static_cast<std::uint8_t>(((mcr >> 1) & 1u) << 4 | (mcr & 1u) << 5 |
                                       ((mcr >> 2) & 1u) << 6 | ((mcr >> 3) & 1u) << 7);
  }
  const std::uint8_t changed = inputs ^ uart.modem_inputs;
  std::uint8_t deltas = static_cast<std::uint8_t>((changed & (kMsrCts | kMsrDsr | kMsrDcd)) >> 4);
  if ((uart.modem_inputs & kMsrRi) != 0 && (inputs & kMsrRi) == 0) deltas |= kMsrTrailingEdgeRi;
  uart.modem_status_deltas |= deltas;
  uart.modem_inputs = inputs;
}

std::uint8_t LineStatus(const UartState& uart) {
  std::uint8_t status = kLsrTransmitterEmpty | uart.line_status_errors;
  if (uart.received_count > 0) status |= kLsrDataReady;
  if (FifosEnabled(uart) && (uart.line_status_errors & kLsrByteErrors) != 0) {
    status |= kLsrFifoError;
  }
  return status;
}

// The interrupt of highest priority that is enabled and pending. The line is
// as fast as the program, so a character timeout is due as soon as fewer
// bytes than the trigger level wait.
std::uint8_t InterruptIdentity(const UartState& uart) {
  const std::uint8_t fifos = FifosEnabled(uart) ? kIirFifosEnabled : 0;
  const std::uint8_t enabled = uart.interrupt_enable;
  if ((enabled & kIerLineStatus) != 0 && (uart.line_status_errors & kLsrErrors) != 0) {
    return fifos | kIirLineStatus;
  }
  if ((enabled & kIerReceived) != 0 && uart.received_count > 0) {
    const bool below_trigger = FifosEnabled(uart) && uart.received_count < ReceiveTriggerLevel(uart);
    return fifos | (below_trigger ? kIirTimeout : kIirReceived);
  }
  if ((enabled & kIerTransmitterEmpty) != 0 && uart.transmitter_empty_pending != 0) {
    return fifos | kIirTransmitterEmpty;
  }
  if ((enabled & kIerModemStatus) != 0 && uart.modem_status_deltas != 0) {
    return fifos | kIirModemStatus;
  }
  return fifos | kIirNothingPending;
}

bool DivisorLatchSelected(const UartState& uart) {
  return (uart.line_control & kLcrDivisorLatch) != 0;
}

std::uint8_t PeekUart(const UartState& uart, std::uint16_t offset) {
  switch (offset) {
    case kBuffer: return DivisorLatchSelected(uart) ? uart.divisor_low : NextReceived(uart);
    case kInterruptEnable:
      return DivisorLatchSelected(uart) ? uart.divisor_high : uart.interrupt_enable;
    case kInterruptIdentity: return InterruptIdentity(uart);
    case kLineControl: return uart.line_control;
    case kModemControl: return uart.modem_control;
    case kLineStatus: return LineStatus(uart);
    case kModemStatus: return uart.modem_inputs | uart.modem_status_deltas;
    default: return uart.scratch;
  }
}

std::uint8_t ReadUart(UartState& uart, std::uint16_t offset) {
  const std::uint8_t value = PeekUart(uart, offset);
  switch (offset) {
    case kBuffer:
      if (!DivisorLatchSelected(uart)) TakeReceived(uart);
      break;
    case kInterruptIdentity:
      // Reading IIR acknowledges a transmitter empty interrupt.
      if ((value & 0x0F) == kIirTransmitterEmpty) uart.transmitter_empty_pending = 0;
      break;
    case kLineStatus: uart.line_status_errors = 0; break;
    case kModemStatus: uart.modem_status_deltas = 0; break;
    default: break;
  }
  return value;
}

void WriteFifoControl(UartState& uart, std::uint8_t value) {
  uart.fifo_control_written = value;
  // The other bits are taken only together with the enable bit, the reset
  // of the receive FIFO too; a change of the enable bit empties the FIFOs.
  const bool enable = (value & kFcrEnable) != 0;
  const std::uint8_t kept = enable ? value & kFcrKept : 0;
  if (((kept ^ uart.fifo_control) & kFcrEnable) != 0 || (enable && (value & kFcrClearReceive) != 0)) {
    ClearReceived(uart);
  }
  uart.fifo_control = kept;
}

void WriteUart(UartState& uart, std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case kBuffer:
      if (DivisorLatchSelected(uart)) {
        uart.divisor_low = value;
      } else {
        Transmit(uart, value);
      }
      break;
    case kInterruptEnable:
      if (DivisorLatchSelected(uart)) {
        uart.divisor_high = value;
        break;
      }
      // Enabling the transmitter empty interrupt while the transmitter is
      // empty raises it at once.
      if ((value & ~uart.interrupt_enable & kIerTransmitterEmpty) != 0) {
        uart.transmitter_empty_pending = 1;
      }
      uart.interrupt_enable = value & kIerWritable;
      break;
    case kInterruptIdentity: WriteFifoControl(uart, value); break;
    case kLineControl: uart.line_control = value; break;
    case kModemControl:
      uart.modem_control = value & kMcrWritable;
      UpdateModemInputs(uart);
      break;
    case kScratch: uart.scratch = value; break;
    default: break;  // LSR and MSR are not written
  }
}

}  // namespace

HostTime HostNow() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto microseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  const std::int64_t utc_seconds = microseconds / 1000000;
  // The local time's offset changes at most with a new second; finding it
  // costs far more than an access to the space may, so it is found once a
  // second.
  thread_local std::int64_t offset_second = -1;
  thread_local std::int64_t local_offset = 0;
  if (utc_seconds != offset_second) {
    const std::time_t seconds = static_cast<std::time_t>(utc_seconds);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    local_offset = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) *
                       kSecondsPerDay +
                   local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - utc_seconds;
    offset_second = utc_seconds;
  }
  return {utc_seconds + local_offset, static_cast<std::int32_t>(microseconds % 1000000)};
}

std::uint8_t CmosRegister(const CmosState& cmos, std::uint8_t index, HostTime now) {
  const auto time = [&] { return ClockTime(cmos, now); };
  switch (index) {
    case kSeconds: return Encode(cmos, time().second);
    case kMinutes: return Encode(cmos, time().minute);
    case kHours: return EncodeHour(cmos, time().hour);
    case kWeekday: return Encode(cmos, time().weekday);
    case kDay: return Encode(cmos, time().day);
    case kMonth: return Encode(cmos, time().month);
    case kYear: return Encode(cmos, time().year % 100);
    case kCentury: return Encode(cmos, time().year / 100);
    case kStatusA: {
      const bool updating = !ClockSet(cmos) &&
                            now.microseconds >= 1000000 - kUpdateInProgressMicroseconds;
      return static_cast<std::uint8_t>(cmos.status_a | (updating ? kAUpdateInProgress : 0));
    }
    case kStatusB: return cmos.status_b;
    case kStatusC: return ClockFlags(cmos, now);
    case kStatusD: return kDValidRam;
    default: return cmos.ram[index & kCmosIndexMask];
  }
}

UartView ViewUart(const UartState& uart) {
  return {NextReceived(uart), InterruptIdentity(uart), LineStatus(uart),
          PeekUart(uart, kModemStatus)};
}

int BytesWaiting(const UartState& uart) { return uart.received_count; }
bool OverrunPending(const UartState& uart) { return (uart.line_status_errors & kLsrOverrun) != 0; }

void ResetMachine(MachineState& machine) {
  machine = MachineState{};
  machine.parallel.control = kControlAfterReset;
  machine.cmos.status_a = kAAfterReset;
  machine.cmos.status_b = kBAfterReset;
  UartState& uart = machine.uart;
  uart.line_control = kFirmwareLineControl;
  uart.divisor_low = kFirmwareDivisor;
  uart.modem_inputs = kTerminalReady;
}

std::uint8_t PeekByte(const MachineState& machine, std::uint16_t port, HostTime now) {
  if (port >= kRegisterBankFirst && port <= kRegisterBankLast) {
    return machine.register_bank[port - kRegisterBankFirst];
  }
  if (port >= kUartBase && port <= kUartLast) {
    return PeekUart(machine.uart, static_cast<std::uint16_t>(port - kUartBase));
  }
  const ParallelState& parallel = machine.parallel;
  switch (port) {
    case kParallelData:
      return (parallel.control & kControlReverse) != 0 ? kFloatingBus : parallel.data;
    case kParallelStatus: return ParallelStatus(parallel);
    case kParallelControl: return static_cast<std::uint8_t>(parallel.control | ~kControlWritable);
    case kCmosDataPort: return CmosRegister(machine.cmos, machine.cmos.index, now);
    case kPostCodePort: return machine.post_code;
    default: return kFloatingBus;
  }
}

std::uint8_t ReadByte(MachineState& machine, std::uint16_t port, HostClock clock) {
  if (port >= kUartBase && port <= kUartLast) {
    return ReadUart(machine.uart, static_cast<std::uint16_t>(port - kUartBase));
  }
  if (port == kCmosDataPort) return ReadCmos(machine.cmos, clock());
  return PeekByte(machine, port, HostTime{});
}

void WriteByte(MachineState& machine, std::uint16_t port, std::uint8_t value, HostClock clock) {
  if (port >= kRegisterBankFirst && port <= kRegisterBankLast) {
    machine.register_bank[port - kRegisterBankFirst] = value;
    return;
  }
  if (port >= kUartBase && port <= kUartLast) {
    WriteUart(machine.uart, static_cast<std::uint16_t>(port - kUartBase), value);
    return;
  }
  CmosState& cmos = machine.cmos;
  switch (port) {
    case kParallelData: machine.parallel.data = value; break;
    case kParallelControl: machine.parallel.control = value & kControlWritable; break;
    case kCmosIndexPort: cmos.index = value & kCmosIndexMask; break;
    case kCmosDataPort: WriteCmos(cmos, value, clock()); break;
    case kPostCodePort: machine.post_code = value; break;
    default: break;
  }
}

void ReceiveFromLine(MachineState& machine, std::uint8_t byte) {
  if ((machine.uart.modem_control & kMcrLoopback) != 0) return;
  Receive(machine.uart, byte);
}

ParallelPins ParallelDataPins(const MachineState& machine) {
  ParallelPins pins{};
  for (int bit = 0; bit < 8; ++bit) pins.data[bit] = ((machine.parallel.data >> bit) & 1) != 0;
  pins.driven = (machine.parallel.control & kControlReverse) == 0;
  return pins;
}

std::string UartLineSettings(const MachineState& machine) {
  const UartState& uart = machine.uart;
  const unsigned divisor = unsigned{uart.divisor_high} << 8 | uart.divisor_low;
  const unsigned lcr = uart.line_control;
  const int data_bits = 5 + static_cast<int>(lcr & 0x03);
  // Parity: none; odd or even; or stuck at one (mark) or zero (space).
  char parity = 'N';
  if ((lcr & 0x08) != 0) {
    static constexpr char kParity[] = {'O', 'E', 'M', 'S'};
    parity = kParity[(lcr >> 4) & 0x03];
  }
  const char* stop_bits = (lcr & 0x04) == 0 ? "1" : data_bits == 5 ? "1.5" : "2";
  char text[96];
  if (divisor == 0) {
    std::snprintf(text, sizeof text, "no divisor set, %d%c%s", data_bits, parity, stop_bits);
  } else {
    std::snprintf(text, sizeof text, "%u baud, %d%c%s", kUartClockBaud / divisor, data_bits, parity,
                  stop_bits);
  }
  std::string settings = text;
  if (FifosEnabled(uart)) settings += ", FIFOs on";
  if ((uart.modem_control & kMcrLoopback) != 0) settings += ", loopback";
  return settings;
}

}  // namespace zkbrimo::simulated
