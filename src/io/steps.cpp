#include "io/steps.h"

#include "io/arguments.h"
#include "io/io_text.h"

namespace brimo::io {
namespace {

using Words = std::span<const std::string_view>;

// Refuses accesses that would reach past port FFFF, before any is made.
void RequireInsideIoSpace(const Step& step, bool is_write) {
  const std::uint32_t last_port =
      std::uint32_t{step.port} + step.count * static_cast<std::uint32_t>(Bytes(step.width)) - 1;
  if (last_port > 0xFFFF) {
    throw InputError(text::PastTheIoSpace({step.width, is_write}, step.port, step.count));
  }
}

Step ParseRead(Words words, Step step) {
  step.width = TakeWidthOption(words);
  if (words.empty()) throw UsageError(text::MissingWords(text::kReadUsage));
  step.port = PortArgument(words[0]);
  if (words.size() > 2) throw UsageError(text::ExtraWord(words[2], text::kReadUsage));
  if (words.size() == 2) {
    try {
      step.count = WholeNumberArgument(words[1], text::kCount, 1, 0x10000);
    } catch (const InputError& e) {
      if (!IsWidthOption(words[1])) throw;
      throw UsageError(text::WidthComesFirst(e.what(), "read"));
    }
  }
  RequireInsideIoSpace(step, false);
  return step;
}

Step ParseWrite(Words words, Step step) {
  step.width = TakeWidthOption(words);
  if (words.size() < 2) throw UsageError(text::MissingWords(text::kWriteUsage));
  step.port = PortArgument(words[0]);
  RequireInsideIoSpace(step, true);
  step.values.reserve(words.size() - 1);
  for (const std::string_view value : words.subspan(1)) {
    step.values.push_back(BitsArgument(value, text::kValue, {step.width, true}));
  }
  return step;
}

Step ParseExpect(Words words, Step step) {
  if (words.size() < 3) throw UsageError(text::MissingWords(text::kExpectUsage));
  step.width = WidthArgument(words[0]);
  step.port = PortArgument(words[1]);
  RequireInsideIoSpace(step, false);
  const port::Transfer read{step.width, false};
  step.expected = BitsArgument(words[2], text::kValue, read);
  step.mask = FullMask(step.width);
  if (words.size() == 3) return step;
  if (words[3] != "mask") throw UsageError(text::NotTheWord(words[3], "mask", text::kExpectUsage));
  if (words.size() == 4) throw UsageError(text::MissingWords(text::kExpectUsage));
  if (words.size() > 5) throw UsageError(text::ExtraWord(words[5], text::kExpectUsage));
  step.mask = BitsArgument(words[4], text::kMask, read);
  return step;
}

Step ParseSleep(Words words, Step step) {
  if (words.empty()) throw UsageError(text::MissingWords(text::kSleepUsage));
  if (words.size() > 1) throw UsageError(text::ExtraWord(words[1], text::kSleepUsage));
  step.pause = PauseArgument(words[0]);
  return step;
}

}  // namespace

bool IsStepCommand(std::string_view word) {
  return word == "read" || word == "write" || word == "expect" || word == "sleep";
}

Step ParseStep(Words words, int line) {
  Step step{Step::Kind::kRead, TransferWidth::kByte, 0, 1, 0, 0, {}, {}, line};
  const std::string_view command = words.front();
  words = words.subspan(1);
  if (command == "read") return ParseRead(words, step);
  if (command == "write") {
    step.kind = Step::Kind::kWrite;
    return ParseWrite(words, step);
  }
  if (command == "expect") {
    step.kind = Step::Kind::kExpect;
    return ParseExpect(words, step);
  }
  step.kind = Step::Kind::kSleep;
  return ParseSleep(words, step);
}

}  // namespace brimo::io
