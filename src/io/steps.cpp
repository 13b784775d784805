/*
 * Builds one Step from a command's words, for read, write, expect, wait and sleep. Each parser
 * starts from NewStep's defaults, takes the width and port, then its own words, and throws as soon
 * as a word does not fit, so only a whole step is returned. For read, write, expect and wait, the
 * ports the step reaches are checked against the end of the I/O space; write, expect and wait
 * check this before reading their values or keywords.
 */
#include "io/steps.h"

#include "io/io_text.h"

namespace brimo::io {
namespace {

// A wait given without every reads once a millisecond; one given without timeout gives up after a
// second.
constexpr auto kDefaultWaitEvery = std::chrono::milliseconds(1);
constexpr auto kDefaultWaitTimeout = std::chrono::seconds(1);

Step NewStep(Step::Kind kind, int line) {
  // The fields in Step's order: byte width, port 0, one access, no values, expected and mask 0,
  // not masked, zero pause and timeout, no logged value, then the line.
  return {kind, TransferWidth::kByte, 0, 1, {}, 0, 0, false, {}, {}, std::nullopt, line};
}

// Refuses accesses that would reach past port FFFF, before any is made.
void RequireInsideIoSpace(const Step& step, bool is_write) {
  if (!port::FitsInIoSpace(step.port, port::Bytes(step.width), step.count)) {
    throw InputError(text::PastTheIoSpace({step.width, is_write}, step.port, step.count));
  }
}

// The width, then the port: what every access command begins with.
void TakeWidthAndPort(CommandWords& words, Step& step) {
  step.width = words.TakeWidth();
  const std::string_view port = words.Take(text::kPortWord);
  step.port = PortArgument(port, words.TakenLiterally());
}

std::uint32_t TakeBits(CommandWords& words, std::string_view name, port::Transfer transfer) {
  // The name only chooses which word the usage asks for; the transfer's width and direction go to
  // BitsArgument with the word.
  return BitsArgument(words.Take(name == text::kMask ? text::kMaskWord : text::kValueWord), name,
                      transfer);
}

// The value and, after the word mask, its mask; the whole width without.
void TakeValueAndMask(CommandWords& words, Step& step, port::Transfer transfer) {
  step.expected = TakeBits(words, text::kValue, transfer);
  // Without the mask keyword, every bit of the width is compared and masked stays false.
  step.mask = port::FullMask(step.width);
  if (words.NextIs(text::kMaskKeyword)) {
    words.Take(text::kMaskKeyword);
    step.mask = TakeBits(words, text::kMask, transfer);
    step.masked = true;
  }
}

}  // namespace

Step ParseRead(CommandWords& words, int line) {
  Step step = NewStep(Step::Kind::kRead, line);
  TakeWidthAndPort(words, step);
  // The count is optional and stays 1 when absent; when given, it is read with 0x10000 as its
  // bound, and the span it covers is checked on the next lines.
  if (!words.AtEnd()) step.count = CountArgument(words.Take(text::kCountWord), "read", 0x10000);
  words.RequireEnd();
  RequireInsideIoSpace(step, false);
  return step;
}

Step ParseWrite(CommandWords& words, int line) {
  Step step = NewStep(Step::Kind::kWrite, line);
  TakeWidthAndPort(words, step);
  // Count is still 1 here, so only one access of the width at the port is checked, however many
  // values follow.
  RequireInsideIoSpace(step, true);
  const port::Transfer write{step.width, true};
  // At least one value is taken, then more until the words end or mask comes: three values
  // followed by mask keep all three, and the next line refuses them.
  do {
    step.values.push_back(TakeBits(words, text::kValue, write));
  } while (!words.AtEnd() && !words.NextIs(text::kMaskKeyword));
  if (words.NextIs(text::kMaskKeyword)) {
    if (step.values.size() > 1) throw UsageError(text::MaskedWriteTakesOneValue(words.usage()));
    words.Take(text::kMaskKeyword);
    // A masked write's single value moves to expected, the bits that replace those under the mask.
    step.expected = step.values.front();
    step.mask = TakeBits(words, text::kMask, write);
    step.masked = true;
  }
  words.RequireEnd();
  return step;
}

Step ParseExpect(CommandWords& words, int line) {
  Step step = NewStep(Step::Kind::kExpect, line);
  TakeWidthAndPort(words, step);
  RequireInsideIoSpace(step, false);
  TakeValueAndMask(words, step, {step.width, false});
  if (!words.AtEnd()) {
    // A leftover word is taken only so the error can name it.
    const std::string_view word = words.Take(text::kExpectKeywords);
    throw UsageError(text::NotTheWord(word, text::kExpectKeywords, words.usage()));
  }
  return step;
}

// The value, then mask, every and timeout in any order, each at most once.
Step ParseWait(CommandWords& words, int line) {
  Step step = NewStep(Step::Kind::kWait, line);
  TakeWidthAndPort(words, step);
  RequireInsideIoSpace(step, false);
  const port::Transfer read{step.width, false};
  step.expected = TakeBits(words, text::kValue, read);
  step.mask = port::FullMask(step.width);
  step.pause = kDefaultWaitEvery;
  step.timeout = kDefaultWaitTimeout;
  bool every = false;
  bool timeout = false;
  while (!words.AtEnd()) {
    const std::string_view keyword = words.Take(text::kWaitKeywords);
    // given binds to the keyword's flag: step.masked for mask, so a mask given also marks the step
    // masked, a local for every, and the timeout flag otherwise; an unknown keyword is refused
    // before the flag is used.
    bool& given = keyword == text::kMaskKeyword    ? step.masked
                  : keyword == text::kEveryKeyword ? every
                                                   : timeout;
    const bool known = keyword == text::kMaskKeyword || keyword == text::kEveryKeyword ||
                       keyword == text::kTimeoutKeyword;
    if (!known) throw UsageError(text::NotTheWord(keyword, text::kWaitKeywords, words.usage()));
    // For example, timeout given twice is refused rather than the later one winning.
    if (given) throw UsageError(text::KeywordTwice(keyword, words.usage()));
    given = true;
    if (keyword == text::kMaskKeyword) {
      step.mask = TakeBits(words, text::kMask, read);
    } else {
      (keyword == text::kEveryKeyword ? step.pause : step.timeout) =
          DurationArgument(words.Take(text::kTimeWord));
    }
  }
  return step;
}

Step ParseSleep(CommandWords& words, int line) {
  Step step = NewStep(Step::Kind::kSleep, line);
  step.pause = DurationArgument(words.Take(text::kTimeWord));
  words.RequireEnd();
  return step;
}

}  // namespace brimo::io
