#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "port/shared_library.h"

namespace brimo::port {
namespace {

// The entries of LD_LIBRARY_PATH as the loader reads them, empty ones
// included. secure_getenv gives none where the loader ignores the variable
// too: in a program that runs with file capabilities or set-user-ID.
std::vector<std::string> LibraryPathEntries() {
  std::vector<std::string> entries;
  const std::optional<std::string> value = EnvironmentValue("LD_LIBRARY_PATH");
  if (!value) return entries;
  const std::string& text = *value;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(":;", start);
    entries.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

std::string Listed(const std::vector<std::string>& directories) {
  std::string listed;
  for (const std::string& directory : directories) {
    listed += (listed.empty() ? "" : ", ") + directory;
  }
  return listed;
}

// What loading a file that is there would do: a FIFO would hold dlopen, and
// the program with it, until someone writes to it; a directory or a device
// is no library either.
void RefuseAllButARegularFile(const std::string& path, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) {
    throw std::runtime_error(path + " is not a regular file, so it was not loaded");
  }
}

// The file that dlopen would load for a name without a slash, found by the
// same search through the directories that this program knows the loader
// takes first: LD_LIBRARY_PATH's, then the installed driver directory, which
// the program's RUNPATH names. A found file is loaded by its path. Without
// such a file the name is left to the loader's cache and the system's
// directories, unless LD_LIBRARY_PATH holds an empty or relative entry: the
// loader would read that against the current directory (an unset variable
// extended as "/x:$LD_LIBRARY_PATH" ends in one), and a library planted
// beside a document must never get into a program that does port I/O.
std::string Found(const std::string& name, std::string& searched) {
  std::vector<std::string> directories;
  bool relative_entry = false;
  for (const std::string& entry : LibraryPathEntries()) {
    if (entry.empty() || entry.front() != '/') {
      relative_entry = true;
    } else {
      directories.push_back(entry);
    }
  }
  directories.push_back(BRIMO_DRIVER_DIR);
  for (const std::string& directory : directories) {
    const std::string path = directory + "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
      RefuseAllButARegularFile(path, status);
      return path;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      throw std::runtime_error(path + " could not be looked at: " + std::strerror(errno));
    }
  }
  if (!relative_entry) {
    searched = Listed(directories);
    return name;
  }
  throw std::runtime_error(name + " is in none of " + Listed(directories) +
                           "; LD_LIBRARY_PATH's empty and relative entries are not searched, as "
                           "they would search the current directory");
}

}  // namespace

std::string RunningProgramPath() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = secure_getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

// The user chooses the driver with the platform's own means, LD_LIBRARY_PATH.
// RTLD_NOW reports a library with unresolved symbols here rather than
// killing the process at a later call.
void SharedLibrary::Load(const std::string& file_name) {
  std::string path = file_name;
  std::string searched;  // the directories looked in before the loader's own
  if (file_name.find('/') == std::string::npos) {
    path = Found(file_name, searched);
  } else if (struct stat status {}; stat(path.c_str(), &status) == 0) {
    RefuseAllButARegularFile(path, status);
  }
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    std::string message = reason != nullptr ? reason : "unknown loader failure";
    if (!searched.empty()) {
      throw LibraryNotFound(message + "; it was looked for in " + searched +
                            ", then in the system's library directories");
    }
    throw std::runtime_error(message);
  }
}

void* SharedLibrary::Find(const char* symbol, std::string* reason) const {
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (address == nullptr) {
    const char* why = dlerror();
    *reason = why != nullptr ? why : "the symbol's address is null";
  }
  return address;
}

}  // namespace brimo::port
