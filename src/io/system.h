// What brimo-io needs of the operating system beyond standard C++: Ctrl+C
// as a request to stop, waits that it ends, the calendar, standard streams
// fit for data, and the command line as UTF-8. One file per system.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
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

// From now on Ctrl+C does not end the process: it makes Interrupted() true
// and ends any Pause() under way.
void CatchInterrupts();
bool Interrupted();
// Waits for the duration, or until Ctrl+C.
void Pause(std::chrono::microseconds duration);
// Ends the process as Ctrl+C would have, had it not been caught, so that a
// shell sees it was interrupted.
[[noreturn]] void EndAsInterrupted();

void CalendarTimes(std::time_t time, std::tm& local, std::tm& utc);

}  // namespace brimo::io
