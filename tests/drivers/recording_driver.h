// A handle on the recording test driver's controls, for tests that reach the
// driver only through the library binding.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/recorded_call.h"
#include "port/shared_library.h"

// Loads the same library file that a LibraryPortDriver binds, so both see
// one driver instance.
class RecordingDriverControl {
 public:
  explicit RecordingDriverControl(const std::string& library_file) {
    library_.Load(library_file);
    calls_ = Find<const std::vector<RecordedCall>* (*)()>("RecordingDriverCalls");
    reset_ = Find<void (*)()>("RecordingDriverReset");
    answer_reads_ = Find<void (*)(std::uint32_t)>("RecordingDriverAnswerReads");
    fail_next_call_ = Find<void (*)(const char*)>("RecordingDriverFailNextCall");
    throw_on_next_call_ = Find<void (*)()>("RecordingDriverThrowOnNextCall");
    take_milliseconds_ = Find<void (*)(unsigned long)>("RecordingDriverTakeMilliseconds");
    reset_();
  }

  const std::vector<RecordedCall>& Calls() const { return *calls_(); }
  void AnswerReads(std::uint32_t value) { answer_reads_(value); }
  void FailNextCall(const char* reason) { fail_next_call_(reason); }
  void ThrowOnNextCall() { throw_on_next_call_(); }
  // Every call from now on takes that long.
  void TakeMilliseconds(unsigned long milliseconds) { take_milliseconds_(milliseconds); }

 private:
  template <typename Function>
  Function Find(const char* name) {
    std::string reason;
    void* address = library_.Find(name, &reason);
    if (address == nullptr) throw std::runtime_error(reason);
    return reinterpret_cast<Function>(address);
  }

  brimo::port::SharedLibrary library_;
  const std::vector<RecordedCall>* (*calls_)() = nullptr;
  void (*reset_)() = nullptr;
  void (*answer_reads_)(std::uint32_t) = nullptr;
  void (*fail_next_call_)(const char*) = nullptr;
  void (*throw_on_next_call_)() = nullptr;
  void (*take_milliseconds_)(unsigned long) = nullptr;
};
