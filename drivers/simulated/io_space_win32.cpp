// The space on Windows: a file in the user's local application data, mapped
// by name by every process of the user, behind a named mutex. A process
// that ends holding the mutex leaves it abandoned, and the next one takes
// it over.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "io_space.h"
#include "space_layout.h"

namespace zkbrimo::simulated {
namespace {

// The mutex of each mapped space, found by its layout: a process maps one
// or two.
struct Mapped {
  SpaceLayout* layout = nullptr;
  HANDLE mutex = nullptr;
  bool shared = false;
};
std::array<Mapped, 8> mapped;
std::mutex mapping;

HANDLE MutexOf(const SpaceLayout& layout) {
  for (const Mapped& entry : mapped) {
    if (entry.layout == &layout) return entry.mutex;
  }
  return nullptr;
}

bool Remember(SpaceLayout* layout, HANDLE mutex, bool shared) {
  const std::lock_guard<std::mutex> lock(mapping);
  for (Mapped& entry : mapped) {
    if (entry.layout == nullptr) {
      entry = {layout, mutex, shared};
      return true;
    }
  }
  return false;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                      size, nullptr, nullptr);
  return converted;
}

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : Utf8(message);
}

// The program's name, as the process list shows it.
std::string ProgramOf(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return "";
  wchar_t path[MAX_PATH] = L"";
  DWORD size = MAX_PATH;
  const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!found) return "";
  const std::wstring full(path, size);
  return Utf8(full.substr(full.find_last_of(L'\\') + 1));
}

// The objects' names: of this user's own file, so one per user and layout.
std::wstring ObjectName(const std::wstring& file, const wchar_t* kind) {
  std::uint32_t hash = 2166136261u;
  for (const wchar_t c : file) hash = (hash ^ static_cast<std::uint32_t>(towlower(c))) * 16777619u;
  wchar_t name[96];
  swprintf(name, 96, L"Local\\brimo-io-space-%u-%08x-%ls", kSpaceVersion, hash, kind);
  return name;
}

}  // namespace

const ProcessIdentity& CurrentProcess() {
  static const ProcessIdentity process = [] {
    ProcessIdentity identity{};
    identity.pid = static_cast<std::int32_t>(GetCurrentProcessId());
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    name = name != nullptr ? name + 1 : path;
    std::string_view(name)
        .substr(0, kProgramNameSize - 1)
        .copy(identity.program.data(), kProgramNameSize - 1);
    return identity;
  }();
  return process;
}

void LockSpace(SpaceLayout& layout, std::chrono::milliseconds patience) {
  const DWORD waited = WaitForSingleObject(MutexOf(layout), static_cast<DWORD>(patience.count()));
  if (waited == WAIT_TIMEOUT) {
    SpaceHolder holder;
    holder.pid = static_cast<std::int32_t>(layout.lock.owner.load());
    holder.program = ProgramOf(static_cast<DWORD>(holder.pid));
    throw SpaceError(SpaceError::Kind::kHeld, HeldText(holder, patience), holder);
  }
  if (waited == WAIT_ABANDONED) {
    // Its holder ended in the middle of an access. What it had written
    // stays written. A holder ended in the middle of a reset or of bytes
    // received from the line can leave a device torn (half reset, a FIFO
    // half filled); brimo-io sim reset mends it.
    ++layout.state.lock_recoveries;
  }
  layout.lock.owner.store(GetCurrentProcessId());
}

void UnlockSpace(SpaceLayout& layout) {
  layout.lock.owner.store(0);
  ReleaseMutex(MutexOf(layout));
}

// Nothing faults under an access here: a mapped file cannot be cut short.
void ReleaseIfHeld(SpaceLayout&) {}
bool RunGuarded(void (*body)(void*), void* context) {
  body(context);
  return true;
}

// Nobody sleeps on the change count here: the bench window is Linux's.
void WakeWaiters(SpaceLayout&) {}

void ReleaseLayout(SpaceLayout* layout, std::size_t) {
  const std::lock_guard<std::mutex> lock(mapping);
  for (Mapped& entry : mapped) {
    if (entry.layout != layout) continue;
    CloseHandle(entry.mutex);
    if (entry.shared) {
      UnmapViewOfFile(layout);
    } else {
      delete layout;
    }
    entry = {};
  }
}

std::unique_ptr<IoSpace> IoSpace::OpenPrivate(std::string why) {
  auto* layout = new SpaceLayout{};
  InitializeLayout(*layout);
  if (!Remember(layout, CreateMutexW(nullptr, FALSE, nullptr), false)) {
    delete layout;
    throw std::bad_alloc();
  }
  return std::unique_ptr<IoSpace>(
      new IoSpace(layout, sizeof(SpaceLayout), false, std::move(why), ""));
}

std::unique_ptr<IoSpace> IoSpace::OpenUserSpace(const std::string& distrusted) {
  wchar_t local[MAX_PATH] = L"";
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || GetFileAttributesW(local) == INVALID_FILE_ATTRIBUTES ||
      (GetFileAttributesW(local) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return PrivateSpace("LOCALAPPDATA names no directory (" + Utf8(local) + ")",
                         "To share one with your other programs, set LOCALAPPDATA to your local "
                         "application data directory");
  }
  const std::wstring directory = std::wstring(local) + L"\\Brimo";
  CreateDirectoryW(directory.c_str(), nullptr);
  const std::string name = SpaceFileName();
  const std::wstring file_name = directory + L"\\" + std::wstring(name.begin(), name.end());
  const std::string path = Utf8(file_name);
  const std::string file = "the simulated I/O space's file " + path + " ";

  // The mutex first: whoever holds it may make or mend the file.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, ObjectName(file_name, L"lock").c_str());
  if (mutex == nullptr) {
    return PrivateSpace(file + "has no lock (" + ErrorText(GetLastError()) + ")", "");
  }
  HANDLE handle = CreateFileW(file_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(mutex);
    return PrivateSpace(file + "could not be opened (" + ErrorText(error) + ")",
                         "Remove or rename it to share the simulated I/O space again");
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(handle, &size);
  const bool fresh = size.QuadPart == 0;
  // Its blocks reserved before it is mapped: a full disk is said here, and
  // never found by an access.
  LARGE_INTEGER end{};
  end.QuadPart = sizeof(SpaceLayout);
  if (size.QuadPart < end.QuadPart &&
      (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (fresh) DeleteFileW(file_name.c_str());
    CloseHandle(mutex);
    return PrivateSpace(file + "could not be made (" + ErrorText(error) + "): no space left in " +
                             Utf8(directory) + " for the simulated PC, which needs " +
                             std::to_string(sizeof(SpaceLayout)) + " bytes",
                         "Free some space there to share the simulated PC again");
  }
  HANDLE section = CreateFileMappingW(handle, nullptr, PAGE_READWRITE, 0, sizeof(SpaceLayout),
                                      ObjectName(file_name, L"map").c_str());
  CloseHandle(handle);
  void* view = section != nullptr
                   ? MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SpaceLayout))
                   : nullptr;
  const DWORD map_error = GetLastError();
  if (section != nullptr) CloseHandle(section);  // the view keeps it
  if (view == nullptr) {
    CloseHandle(mutex);
    return PrivateSpace(file + "could not be mapped (" + ErrorText(map_error) + ")", "");
  }
  auto* layout = static_cast<SpaceLayout*>(view);
  if (!Remember(layout, mutex, true)) {
    UnmapViewOfFile(view);
    CloseHandle(mutex);
    throw std::bad_alloc();
  }
  auto space = std::unique_ptr<IoSpace>(new IoSpace(layout, sizeof(SpaceLayout), true, path, ""));
  // A fresh file is made a space, and one that is not ours, or that sim
  // reset distrusts, is made a fresh one in place: a mapped file cannot be
  // replaced. sim reset does so without waiting for the lock.
  const bool distrust = !distrusted.empty();
  const DWORD waited = distrust
                           ? WAIT_TIMEOUT
                           : WaitForSingleObject(mutex, static_cast<DWORD>(kLongestWait.count()));
  const bool locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  if (!locked && !distrust) return space;  // held: its accesses wait and say by whom
  const std::string problem = distrust ? distrusted : fresh ? "" : LayoutProblem(*layout);
  if (fresh || !problem.empty()) {
    InitializeLayout(*new (layout) SpaceLayout{});
    if (!problem.empty())
      space->notice_ = file + problem + ", so it was not trusted: a fresh space replaced it";
  }
  if (locked) ReleaseMutex(mutex);
  return space;
}

bool IoSpace::FollowReplacement() { return false; }

}  // namespace zkbrimo::simulated
