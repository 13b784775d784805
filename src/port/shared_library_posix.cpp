#include <dlfcn.h>

#include <stdexcept>

#include "port/shared_library.h"

namespace brimo::port {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

// A name without a slash makes dlopen search LD_LIBRARY_PATH, the program's
// RUNPATH, the loader cache and the system directories, so the user chooses
// the driver with the platform's own means. RTLD_NOW reports a library with
// unresolved symbols here rather than killing the process at a later call.
void SharedLibrary::Load(const std::string& file_name) {
  dlerror();
  handle_ = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(reason != nullptr ? reason : "unknown loader failure");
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
