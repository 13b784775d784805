// Every text that brimo-bench shows, in one place.
#pragma once

#include <array>

namespace brimo::bench::text {

// The window's title when the space is shared; kTitlePrivate takes its place when the space is the
// window's own.
inline constexpr const char* kTitle = "Brimo Bench";
inline constexpr const char* kTitlePrivate = "Brimo Bench (private)";
// A printf format whose %s takes where the shared space is kept; the newline puts that place on a
// line of its own.
inline constexpr const char* kShared =
    "Shared: every Brimo program of yours uses this machine, kept in\n%s";
inline constexpr const char* kPrivate =
    "Private: this machine is this window's own, and no other program sees it:\n%s";
// Shown in the space label while another program holds the lock: %s is the holder's program name
// and %d its pid, written into a 160-byte buffer by snprintf, which cuts off a very long name.
inline constexpr const char* kPausedStopped =
    "paused: %s (pid %d) holds the simulated PC and is stopped";
inline constexpr const char* kPausedBusy = "paused: %s (pid %d) holds the simulated PC";
// Its leading newline puts it below the space's text; %u takes the count of lock recoveries.
inline constexpr const char* kRecoveries =
    "\nA program ended while it held the machine (%u times); the machine was taken over.";

inline constexpr const char* kParallel = "Parallel port 378, data pins D7 to D0";
// Indexed by bit; the lamp row draws index 7 first, so D7 is on the left.
inline constexpr const char* kLampNames[8] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
// Each %s takes a hex text in the main window's notation, such as "&H5A".
inline constexpr const char* kParallelRegisters = "data %s, status %s, control %s";
inline constexpr const char* kParallelTurnedAround =
    "data lines turned around by control bit 5: not driven";
inline constexpr const char* kPost = "POST code, port 80";
inline constexpr const char* kClock = "CMOS clock, ports 70 and 71";
// The '&' marks the letter Qt underlines and binds to Alt as a shortcut; the window removes it
// where a text becomes an accessible name. %s takes the UART's line settings.
inline constexpr const char* kTerminal = "&Terminal, COM1 at 3F8: %s";
inline constexpr const char* kTerminalHelp =
    "What the UART sends appears here; what you type here, it receives.";
inline constexpr const char* kRegisterBank = "Register &bank, 300 to 31F";
// Three wordings for the count of waiting bytes, so that one and none need no plural; %d takes the
// count.
inline constexpr const char* kBytesWaiting = "%d bytes waiting to be read";
inline constexpr const char* kOneByteWaiting = "1 byte waiting to be read";
inline constexpr const char* kNoByteWaiting = "no byte waiting";
// %c takes the typed character at which the receiver overran; kOverrun is the wording when there
// is no such character.
inline constexpr const char* kOverrunAt = "; OVERRUN at \"%c\": it came while the receiver was full";
inline constexpr const char* kOverrun = "; OVERRUN: a byte came while the receiver was full";

// The register panels. A register: its short name as the datasheet gives
// it, what it is, and its bits' names from bit 0 up ("" where the datasheet
// names none: the panel shows the bit's number).
struct RegisterText {
  // The short name at the start of a panel line, such as "LSR".
  const char* name;
  // The longer description, spoken after the name.
  const char* what;
  // Indexed by bit number with bit 0 first, while a panel line shows bit 7 on the left.
  std::array<const char*, 8> bits;
};
// Shared by every register whose bits are plain data bits.
inline constexpr std::array<const char*, 8> kDataBits = {"D0", "D1", "D2", "D3",
                                                         "D4", "D5", "D6", "D7"};
inline constexpr const char* kRegistersTab = "&Registers";
inline constexpr const char* kUartPanel = "16550A UART, COM1 at 3F8";
// RegisterView holds a pointer into these tables; as namespace-scope constexpr arrays they have
// static storage and outlive any view.
inline constexpr RegisterText kUartRegisters[] = {
    {"RBR", "receive buffer, next byte to be read", kDataBits},
    {"THR", "transmit holding, last byte written", kDataBits},
    {"IER", "interrupt enable", {"ERBFI", "ETBEI", "ELSI", "EDSSI", "", "", "", ""}},
    {"IIR", "interrupt identity", {"/IP", "ID0", "ID1", "ID2", "", "", "FE0", "FE1"}},
    {"FCR", "FIFO control, as last written", {"FIFOE", "RFRST", "XFRST", "DMA", "", "", "RT0", "RT1"}},
    {"LCR", "line control", {"WLS0", "WLS1", "STB", "PEN", "EPS", "STICK", "BREAK", "DLAB"}},
    {"MCR", "modem control", {"DTR", "RTS", "OUT1", "OUT2", "LOOP", "", "", ""}},
    {"LSR", "line status", {"DR", "OE", "PE", "FE", "BI", "THRE", "TEMT", "RXERR"}},
    {"MSR", "modem status", {"DCTS", "DDSR", "TERI", "DDCD", "CTS", "DSR", "RI", "DCD"}},
    {"SCR", "scratch", kDataBits},
    {"DLL", "divisor latch, low byte", kDataBits},
    {"DLM", "divisor latch, high byte", kDataBits},
};
inline constexpr const char* kParallelPanel = "Parallel port at 378";
inline constexpr RegisterText kParallelPortRegisters[] = {
    {"DATA", "data", kDataBits},
    {"STAT", "status", {"", "", "", "ERR", "SEL", "PE", "ACK", "BUSY"}},
    {"CTRL", "control", {"STB", "AFD", "INIT", "SLIN", "IRQE", "DIR", "", ""}},
};
inline constexpr const char* kClockPanel = "MC146818 clock at 70, 71";
inline constexpr RegisterText kClockRegisters[] = {
    {"A", "register A", {"RS0", "RS1", "RS2", "RS3", "DV0", "DV1", "DV2", "UIP"}},
    {"B", "register B", {"DSE", "24/12", "DM", "SQWE", "UIE", "AIE", "PIE", "SET"}},
    {"C", "register C", {"", "", "", "", "UF", "AF", "PF", "IRQF"}},
    {"D", "register D", {"", "", "", "", "", "", "", "VRT"}},
};
// "LSR, line status, at 3FD: &H61; DR 1, OE 0, ..."
inline constexpr const char* kRegisterSpoken = "%s, %s, at %s: %s;";
// Appended for each bit after kRegisterSpoken: the bit's name, then 0 or 1, as in " DR 1".
inline constexpr const char* kBitSpoken = " %s %d";
inline constexpr const char* kCmosRam = "CMOS RA&M, 128 bytes at 70, 71";
// One CMOS byte as its index and its value, each as two upper-case hex digits: byte 14 holding 128
// reads "0E: 80".
inline constexpr const char* kCmosRamSpoken = "%02X: %02X";
inline constexpr const char* kAccesses = "Last &accesses: time, program[pid], width, read or write, "
                                         "port, value";
// %llu takes the count of entries that arrived while the list was scrolled up, so the argument
// must be an unsigned long long.
inline constexpr const char* kAccessesBelow =
    "%llu new below: scroll to the end to follow the list again";
inline constexpr const char* kCopyAccesses = "&Copy accesses";
inline constexpr const char* kClearTerminal = "C&lear terminal";
inline constexpr const char* kExit = "E&xit";

// The direction word in an access line.
inline constexpr const char* kRead = "read";
inline constexpr const char* kWrite = "write";

// The program's description; it points to Qt's own options, which Qt's application object takes
// from the command line.
inline constexpr const char* kDescription =
    "Shows the simulated I/O space that every Brimo program of yours shares, live.\n"
    "Takes Qt's own options, such as -platform NAME. See brimo-bench(1).";

}  // namespace brimo::bench::text
