/*
 * Supplies brimo-io's system needs on Windows. Arguments are rebuilt as UTF-8 from the wide
 * command line, the standard streams are set to binary, and Ctrl+C or Ctrl+Break is caught by a
 * console handler that sets a flag and signals an event. Pause waits on that event, so a request
 * to stop ends it early. The log opens through its UTF-16 path and is never reported as a FIFO
 * without a reader.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "io/system.h"
#include "port/windows_text.h"

namespace brimo::io {
namespace {

volatile LONG interrupted = 0;
HANDLE interrupt_event = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Other console events return FALSE, leaving them to the next handler.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  SetEvent(interrupt_event);
  return TRUE;
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  // argv is passed over in favour of the wide command line; entry 0, the program, is skipped.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void PrepareProcess() {
  // No library of this process is ever looked for in the current directory.
  SetDllDirectoryW(L"");
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

// The C run-time gives a write to a closed pipe as EPIPE, or as EINVAL
// when the pipe was closing.
bool IsClosedPipe(int error) { return error == EPIPE || error == EINVAL; }

void CatchInterrupts() {
  // A manual-reset event that is never reset, so once set every later wait returns at once.
  interrupt_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

std::string_view InterruptionName() { return "Ctrl+C"; }

void Pause(std::chrono::microseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < until && !Interrupted();
       now = std::chrono::steady_clock::now()) {
    // Rounded up to whole milliseconds, so a 1500 µs remainder waits 2 ms instead of truncating to
    // 1 ms and looping again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (interrupt_event != nullptr) {
      WaitForSingleObject(interrupt_event, static_cast<DWORD>(left));
    } else {
      Sleep(static_cast<DWORD>(left));
    }
  }
}

void EndAsInterrupted() { ExitProcess(STATUS_CONTROL_C_EXIT); }

bool IsRegularFile(std::FILE* stream) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) ==
         FILE_TYPE_DISK;
}

std::FILE* OpenLog(const std::string& file, bool& fifo_without_reader) {
  fifo_without_reader = false;
  return _wfopen(Utf16(file).c_str(), L"ab");
}

void CalendarTimes(std::time_t time, std::tm& local, std::tm& utc) {
  localtime_s(&local, &time);
  gmtime_s(&utc, &time);
}

}  // namespace brimo::io
