// What brimo-io needs of the operating system beyond standard C++: Ctrl+C,
// SIGTERM and SIGHUP as requests to stop, waits that they end, the
// calendar, standard streams fit for data, a log that cannot hang it, and
// the command line as UTF-8. One file per system.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace brimo::io {

// The command line's arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Standard output and error write bytes as they are given (no line-end
// translation), a closed pipe fails the write instead of ending the
// process, and no library is looked for in the current directory.
void PrepareProcess();
// Whether a write failed because the reader of the pipe has gone.
bool IsClosedPipe(int error);

// From now on Ctrl+C, SIGTERM and SIGHUP do not end the process: they make
// Interrupted() true and end any Pause() under way. A signal that the
// process was started to ignore stays ignored: a background job's Ctrl+C
// is meant for the foreground.
void CatchInterrupts();
bool Interrupted();
// What stopped it, for messages: "Ctrl+C", "SIGTERM", "SIGHUP".
std::string_view InterruptionName();
// Waits for the duration, or until a request to stop.
void Pause(std::chrono::microseconds duration);
// Ends the process as the request to stop would have, had it not been
// caught: Ctrl+C by the signal itself, so that a shell's loop stops too;
// SIGTERM and SIGHUP with the status 128 + the signal.
[[noreturn]] void EndAsInterrupted();

// Whether the stream writes to a regular file, which takes large writes.
bool IsRegularFile(std::FILE* stream);
// Opens the log for appending. A FIFO that no program reads would hold the
// open for ever: it fails at once, with fifo_without_reader set.
std::FILE* OpenLog(const std::string& file, bool& fifo_without_reader);

void CalendarTimes(std::time_t time, std::tm& local, std::tm& utc);

}  // namespace brimo::io
