// A shared library loaded at run time by file name, found as the platform's
// own library search finds it, but never in the current directory and never
// a file that is no regular file. The platform-specific half lives in one
// small file per operating system.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace brimo::port {

// The running program's file, by its full path; empty where it cannot be
// told.
std::string RunningProgramPath();
// Whether a file (of any kind) is there.
bool FileExists(const std::string& path);
// An environment variable's value; none where it is unset, or where the
// loader would ignore it (a program with file capabilities).
std::optional<std::string> EnvironmentValue(const std::string& name);

// A library that is in none of the places searched for it.
class LibraryNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool IsLoaded() const noexcept { return handle_ != nullptr; }
  // Throws std::runtime_error with the reason when loading fails.
  void Load(const std::string& file_name);
  // The address of an exported symbol, or nullptr with the platform's reason.
  void* Find(const char* symbol, std::string* reason) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace brimo::port
