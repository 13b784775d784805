#include "io_machine.h"

#include <cstdio>

namespace zkbrimo::simulated {
namespace {

// CMOS clock.
constexpr std::uint8_t kCmosIndexMask = 0x7F;  // bit 7 masks the NMI

bool IsClockRegister(std::uint8_t index) {
  return index == 0x00 || index == 0x02 || index == 0x04 || (index >= 0x06 && index <= 0x0D) ||
         index == 0x32;
}

std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }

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

std::uint8_t TakeReceived(UartState& uart) {
  if (uart.received_count == 0) {
    // The holding register still gives the last byte received.
    return uart.received[(uart.received_first + kUartFifoSize - 1) % kUartFifoSize];
  }
  const std::uint8_t byte = uart.received[uart.received_first % kUartFifoSize];
  uart.received_first = static_cast<std::uint8_t>((uart.received_first + 1) % kUartFifoSize);
  --uart.received_count;
  return byte;
}

void Transmit(UartState& uart, std::uint8_t byte) {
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
  if (FifosEnabled(uart) && (uart.line_status_errors & kLsrErrors) != 0) status |= kLsrFifoError;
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

std::uint8_t ReadUart(UartState& uart, std::uint16_t offset) {
  switch (offset) {
    case kBuffer: return DivisorLatchSelected(uart) ? uart.divisor_low : TakeReceived(uart);
    case kInterruptEnable:
      return DivisorLatchSelected(uart) ? uart.divisor_high : uart.interrupt_enable;
    case kInterruptIdentity: {
      const std::uint8_t identity = InterruptIdentity(uart);
      // Reading IIR acknowledges a transmitter empty interrupt.
      if ((identity & 0x0F) == kIirTransmitterEmpty) uart.transmitter_empty_pending = 0;
      return identity;
    }
    case kLineControl: return uart.line_control;
    case kModemControl: return uart.modem_control;
    case kLineStatus: {
      const std::uint8_t status = LineStatus(uart);
      uart.line_status_errors = 0;
      return status;
    }
    case kModemStatus: {
      const std::uint8_t status = uart.modem_inputs | uart.modem_status_deltas;
      uart.modem_status_deltas = 0;
      return status;
    }
    default: return uart.scratch;
  }
}

void WriteFifoControl(UartState& uart, std::uint8_t value) {
  // The other bits are taken only together with the enable bit; a change of
  // the enable bit empties the FIFOs.
  const std::uint8_t kept = (value & kFcrEnable) != 0 ? value & kFcrKept : 0;
  if (((kept ^ uart.fifo_control) & kFcrEnable) != 0 || (value & kFcrClearReceive) != 0) {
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

std::tm LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

std::uint8_t CmosRegister(const CmosState& cmos, std::uint8_t index, const std::tm& local) {
  switch (index) {
    case 0x00: return Bcd(local.tm_sec % 60);
    case 0x02: return Bcd(local.tm_min);
    case 0x04: return Bcd(local.tm_hour);
    case 0x06: return Bcd(local.tm_wday + 1);
    case 0x07: return Bcd(local.tm_mday);
    case 0x08: return Bcd(local.tm_mon + 1);
    case 0x09: return Bcd(local.tm_year % 100);
    case 0x32: return Bcd(19 + local.tm_year / 100);
    case 0x0A: return 0x26;  // 32.768 kHz time base, no update in progress
    case 0x0B: return 0x02;  // 24-hour mode, BCD
    case 0x0C: return 0x00;  // no interrupt pending
    case 0x0D: return 0x80;  // battery good
    default: return cmos.ram[index & kCmosIndexMask];
  }
}

void ResetMachine(MachineState& machine) {
  machine = MachineState{};
  machine.parallel.control = kControlAfterReset;
  UartState& uart = machine.uart;
  uart.line_control = kFirmwareLineControl;
  uart.divisor_low = kFirmwareDivisor;
  uart.modem_inputs = kTerminalReady;
}

std::uint8_t ReadByte(MachineState& machine, std::uint16_t port) {
  if (port >= kRegisterBankFirst && port <= kRegisterBankLast) {
    return machine.register_bank[port - kRegisterBankFirst];
  }
  if (port >= kUartBase && port <= kUartLast) {
    return ReadUart(machine.uart, static_cast<std::uint16_t>(port - kUartBase));
  }
  const ParallelState& parallel = machine.parallel;
  switch (port) {
    case kParallelData:
      return (parallel.control & kControlReverse) != 0 ? kFloatingBus : parallel.data;
    case kParallelStatus: return ParallelStatus(parallel);
    case kParallelControl: return static_cast<std::uint8_t>(parallel.control | ~kControlWritable);
    case kCmosDataPort: return CmosRegister(machine.cmos, machine.cmos.index, LocalTime());
    case kPostCodePort: return machine.post_code;
    default: return kFloatingBus;
  }
}

void WriteByte(MachineState& machine, std::uint16_t port, std::uint8_t value) {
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
    // The clock and status registers follow the host's clock; the rest is
    // battery-backed RAM.
    case kCmosDataPort:
      if (!IsClockRegister(cmos.index)) cmos.ram[cmos.index & kCmosIndexMask] = value;
      break;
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
