// Every text that brimo-bench shows, in one place.
#pragma once

namespace brimo::bench::text {

inline constexpr const char* kTitle = "Brimo Bench";
inline constexpr const char* kTitlePrivate = "Brimo Bench (private)";
inline constexpr const char* kShared =
    "Shared: every Brimo program of yours uses this machine, kept in\n%s";
inline constexpr const char* kPrivate =
    "Private: this machine is this window's own, and no other program sees it:\n%s";
inline constexpr const char* kPausedStopped =
    "paused: %s (pid %d) holds the simulated PC and is stopped";
inline constexpr const char* kPausedBusy = "paused: %s (pid %d) holds the simulated PC";
inline constexpr const char* kRecoveries =
    "\nA program ended while it held the machine (%u times); the machine was taken over.";

inline constexpr const char* kParallel = "Parallel port 378, data pins D7 to D0";
inline constexpr const char* kLampNames[8] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
inline constexpr const char* kParallelRegisters = "data %s, status %s, control %s";
inline constexpr const char* kParallelTurnedAround =
    "data lines turned around by control bit 5: not driven";
inline constexpr const char* kPost = "POST code, port 80";
inline constexpr const char* kClock = "CMOS clock, ports 70 and 71";
inline constexpr const char* kTerminal = "&Terminal, COM1 at 3F8: %s";
inline constexpr const char* kTerminalHelp =
    "What the UART sends appears here; what you type here, it receives.";
inline constexpr const char* kRegisterBank = "Register &bank, 300 to 31F";
inline constexpr const char* kAccesses = "Last &accesses: time, program[pid], width, read or write, "
                                         "port, value";
inline constexpr const char* kCopyAccesses = "&Copy accesses";
inline constexpr const char* kClearTerminal = "C&lear terminal";
inline constexpr const char* kExit = "E&xit";

inline constexpr const char* kRead = "read";
inline constexpr const char* kWrite = "write";

inline constexpr const char* kUsage =
    "usage: brimo-bench [--help | --version]\n"
    "Shows the simulated I/O space that every Brimo program of yours shares, live.\n";

}  // namespace brimo::bench::text
