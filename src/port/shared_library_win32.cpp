/*
 * Windows implementation of the shared-library port. It loads a driver DLL by name with a narrowed
 * search, looks up its functions, and turns Windows error codes into UTF-8 messages. Every path,
 * environment value and system message passes through Utf16 or Utf8, because the wide API takes
 * and returns UTF-16.
 */
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "port/shared_library.h"
#include "port/windows_text.h"

namespace brimo::port {
namespace {

// The system allocates and fills the text for error, and LocalFree runs only when text came back.
// Trailing line breaks, blanks and full stops are stripped so the text can go inside a longer
// sentence. If nothing is left, code 12345 becomes "error 12345".
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    message = Utf8(std::wstring_view(text, length));
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

std::string RunningProgramPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the name was cut off. In that case, as on failure, the
  // result is empty rather than a partial path.
  if (length == 0 || length >= path.size()) return "";
  path.resize(length);
  return Utf8(path);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const wchar_t* value = _wgetenv(Utf16(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8(value);
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

// Only the program's own directory and the system directories are searched,
// never the current directory: a library planted beside a document the user
// opened from must not get into a program that does port I/O.
void SharedLibrary::Load(const std::string& file_name) {
  handle_ = LoadLibraryExW(Utf16(file_name).c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle_ == nullptr) {
    const DWORD error = GetLastError();
    // Only a module that is not found becomes LibraryNotFound, so callers can tell a missing
    // driver from one that was found but failed to load; that second case stays a runtime_error.
    if (error == ERROR_MOD_NOT_FOUND) {
      throw LibraryNotFound(SystemMessage(error) +
                            "; it was looked for in the program's directory and the system's");
    }
    throw std::runtime_error(SystemMessage(error));
  }
}

void* SharedLibrary::Find(const char* symbol, std::string* reason) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), symbol);
  // GetLastError is evaluated as the argument, before SystemMessage makes calls of its own that
  // could change it.
  if (address == nullptr) *reason = SystemMessage(GetLastError());
  return reinterpret_cast<void*>(address);
}

}  // namespace brimo::port
