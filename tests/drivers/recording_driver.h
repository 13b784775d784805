// The recording test driver's record, and a handle on its controls for tests
// that reach the driver only through the library binding.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/recorded_call.h"

// Opens the same library file that a LibraryPortDriver binds, so both see
// one driver instance.
class RecordingDriverControl {
 public:
  explicit RecordingDriverControl(const std::string& library_file)
      : handle_(dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    calls_ = Find<const std::vector<RecordedCall>* (*)()>("RecordingDriverCalls");
    reset_ = Find<void (*)()>("RecordingDriverReset");
    answer_reads_ = Find<void (*)(std::uint32_t)>("RecordingDriverAnswerReads");
    fail_next_call_ = Find<void (*)(const char*)>("RecordingDriverFailNextCall");
    reset_();
  }
  ~RecordingDriverControl() { dlclose(handle_); }
  RecordingDriverControl(const RecordingDriverControl&) = delete;
  RecordingDriverControl& operator=(const RecordingDriverControl&) = delete;

  const std::vector<RecordedCall>& Calls() const { return *calls_(); }
  void AnswerReads(std::uint32_t value) { answer_reads_(value); }
  void FailNextCall(const char* reason) { fail_next_call_(reason); }

 private:
  template <typename Function>
  Function Find(const char* name) {
    void* address = dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(std::string("no ") + name);
    return reinterpret_cast<Function>(address);
  }

  void* handle_;
  const std::vector<RecordedCall>* (*calls_)() = nullptr;
  void (*reset_)() = nullptr;
  void (*answer_reads_)(std::uint32_t) = nullptr;
  void (*fail_next_call_)(const char*) = nullptr;
};
