// The devices of the simulated PC. Their whole state is plain data without
// pointers, so that it can live in a memory mapping that several processes
// share; the functions here do no locking of their own, and keep every
// index they take from the state within its array, whatever the state
// holds.
//
//   70..71   an MC146818 clock and CMOS RAM: write a register index to 70
//            (bit 7 masks the NMI), read or write the register at 71; the
//            clock runs on the host's local time, shifted by what it was set
//            to
//   80       the POST code port: a write latches the code, a read gives it back
//   300..31F a 32-byte read/write register bank (a prototyping card)
//   378..37A a parallel port with a loopback plug on its connector
//   3F8..3FF a 16550A UART (COM1) whose line goes to the bench's terminal
//   elsewhere nothing answers: reads give all ones, writes vanish
//
// The devices are eight bits wide; wider accesses are made of byte accesses
// by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zkbrimo::simulated {

inline constexpr std::uint16_t kCmosIndexPort = 0x70;
inline constexpr std::uint16_t kCmosDataPort = 0x71;
inline constexpr std::uint16_t kPostCodePort = 0x80;
inline constexpr std::uint16_t kRegisterBankFirst = 0x300;
inline constexpr std::uint16_t kRegisterBankLast = 0x31F;
inline constexpr std::uint16_t kParallelData = 0x378;
inline constexpr std::uint16_t kParallelStatus = 0x379;
inline constexpr std::uint16_t kParallelControl = 0x37A;
inline constexpr std::uint16_t kUartBase = 0x3F8;
inline constexpr std::uint16_t kUartLast = 0x3FF;

inline constexpr std::uint8_t kFloatingBus = 0xFF;

// The 16550A's receive FIFO; with the FIFOs off only its first place is used,
// as in the 16450's single holding register.
inline constexpr int kUartFifoSize = 16;
// What the UART has sent on its line, for a terminal to show: the latest
// bytes, and how many were ever sent, so that a reader knows what it missed.
inline constexpr std::size_t kTransmittedKept = 4096;

// A time of the host's clock: its local time as seconds since 1970 as if
// that were UTC, and the microseconds within the second.
struct HostTime {
  std::int64_t local_seconds;
  std::int32_t microseconds;
};
HostTime HostNow();
// Where the devices take the time from; tests give one of their own.
using HostClock = HostTime (*)();

// A date and time as the clock's registers count it, in binary and 24 hours.
struct ClockFields {
  std::int16_t year;  // with its century
  std::uint8_t month, day, weekday;  // weekday: Sunday is 1
  std::uint8_t hour, minute, second;
};

struct CmosState {
  std::uint8_t index;
  std::uint8_t status_a;  // the rate and divider bits as written; UIP is made on reading
  std::uint8_t status_b;
  // The clock's time less the host's, in seconds; and, while register B's
  // SET bit stops the updates, the registers as they are being set.
  std::int64_t clock_offset;
  ClockFields held;
  // The host's second when register C was last read: an update cycle
  // since then raises its update-ended flag.
  std::int64_t flags_read_second;
  std::array<std::uint8_t, 128> ram;
};

struct ParallelState {
  std::uint8_t data;     // the data latch
  std::uint8_t control;  // the writable bits of the control register
};

struct UartState {
  std::uint8_t interrupt_enable;
  std::uint8_t fifo_control;  // as taken: the bits kept while the FIFOs are on
  std::uint8_t fifo_control_written;  // the last byte written to FCR, for a viewer
  std::uint8_t transmitter_holding;   // the last byte written to THR, for a viewer
  std::uint8_t line_control;
  std::uint8_t modem_control;
  std::uint8_t line_status_errors;   // overrun, parity, framing, break: cleared by reading LSR
  std::uint8_t modem_status_deltas;  // the low four bits of MSR: cleared by reading MSR
  std::uint8_t modem_inputs;         // CTS, DSR, RI, DCD as last seen, in MSR's high bits
  std::uint8_t transmitter_empty_pending;  // the THR empty interrupt is pending
  std::uint8_t scratch;
  std::uint8_t divisor_low;
  std::uint8_t divisor_high;
  std::uint8_t received_first;  // index of the oldest received byte
  std::uint8_t received_count;
  std::array<std::uint8_t, kUartFifoSize> received;
  std::uint64_t transmitted_total;
  std::array<std::uint8_t, kTransmittedKept> transmitted;
};

struct MachineState {
  std::array<std::uint8_t, kRegisterBankLast - kRegisterBankFirst + 1> register_bank;
  CmosState cmos;
  ParallelState parallel;
  std::uint8_t post_code;
  UartState uart;
};

// Every device as after power-on and the firmware's start-up.
void ResetMachine(MachineState& machine);

// One byte access. Reads may change state, as on the real chips: reading the
// UART's receive buffer takes a byte, reading its status clears errors.
// The clock asks clock for the time, and only the clock does.
std::uint8_t ReadByte(MachineState& machine, std::uint16_t port, HostClock clock = HostNow);
void WriteByte(MachineState& machine, std::uint16_t port, std::uint8_t value,
               HostClock clock = HostNow);
// What a read of the port would give, without any of its side effects: a
// viewer's look at the registers.
std::uint8_t PeekByte(const MachineState& machine, std::uint16_t port, HostTime now);

// A byte that arrives on the UART's line. In loopback the line is cut off
// from the receiver and the byte is lost; when the receive buffer is full it
// is lost too and the overrun error is set, as on the chip.
void ReceiveFromLine(MachineState& machine, std::uint8_t byte);

// What the devices show, read without any side effect.
struct ParallelPins {
  std::array<bool, 8> data;  // D0..D7: high or low
  bool driven;               // false while the port reads its data lines
};
ParallelPins ParallelDataPins(const MachineState& machine);

// The UART's line settings: "9600 baud, 8N1", and "loopback" when set.
std::string UartLineSettings(const MachineState& machine);

// A register of the CMOS clock as a read of it gives it at that time (but
// without clearing register C's flags): the time and date in the mode
// register B sets, the status registers, RAM otherwise.
std::uint8_t CmosRegister(const CmosState& cmos, std::uint8_t index, HostTime now);
// The date and time the clock holds at that time, whatever register B's mode.
ClockFields ClockTime(const CmosState& cmos, HostTime now);
// The UART's registers as a viewer sees them: the next received byte, the
// pending interrupt, line and modem status, without taking any of them.
struct UartView {
  std::uint8_t receive_buffer, interrupt_identity, line_status, modem_status;
};
UartView ViewUart(const UartState& uart);
// How many received bytes wait to be read; whether an overrun is pending.
int BytesWaiting(const UartState& uart);
bool OverrunPending(const UartState& uart);

}  // namespace zkbrimo::simulated
