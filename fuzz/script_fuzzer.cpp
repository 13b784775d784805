// Any script text at all, as brimo-io run reads it. Checking never fails
// but with its messages: every line that holds a word is either a step or
// a line with an error, never both, never dropped; every step lies inside
// the I/O space, with values and masks of its width; and the steps, written
// out again in other number forms (0x, &H, decimal), read back as the same
// steps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/arguments.h"
#include "io/script.h"

namespace {

using brimo::io::Step;
using brimo::port::TransferWidth;

void Require(bool property) {
  if (!property) std::abort();
}

// Lines with a word before any "#", counted here independently of the
// parser: lines end with a line feed; carriage returns and tabs are blanks.
int LinesWithWords(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lines = 0;
  bool word = false;
  bool comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      lines += word ? 1 : 0;
      word = comment = false;
    } else if (c == '#') {
      comment = true;
    } else if (!comment && c != ' ' && c != '\t' &&
               !(c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) {
      word = true;
    }
  }
  return lines + (word ? 1 : 0);
}

std::uint32_t Mask(TransferWidth width) {
  return width == TransferWidth::kDword ? 0xFFFFFFFFu
                                        : (1u << brimo::io::Bits(width)) - 1;
}

// A number in one of the forms a user may write it, chosen by the seed:
// decimal, C's 0x, or &H where the rules read it as the same bits.
std::string Written(std::uint32_t bits, TransferWidth width, unsigned seed) {
  char text[32];
  const bool amp_reads_same = bits < 0x8000 || bits > 0xFFFF;
  if (seed % 3 == 0 && amp_reads_same) {
    std::snprintf(text, sizeof text, "&H%X", static_cast<unsigned>(bits));
  } else if (seed % 3 == 1 || (width == TransferWidth::kDword && bits > 0x7FFFFFFF)) {
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
  } else {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(bits));
  }
  return text;
}

std::string WidthOption(TransferWidth width) {
  return "-" + std::to_string(brimo::io::Bits(width));
}

std::string Line(const Step& step, unsigned seed) {
  const std::string port = Written(step.port, TransferWidth::kDword, seed);
  switch (step.kind) {
    case Step::Kind::kRead:
      return "read " + WidthOption(step.width) + " " + port + " " + std::to_string(step.count);
    case Step::Kind::kWrite: {
      std::string line = "write " + WidthOption(step.width) + " " + port;
      for (const std::uint32_t value : step.values) line += " " + Written(value, step.width, ++seed);
      return line;
    }
    case Step::Kind::kExpect:
      return "expect " + std::to_string(brimo::io::Bits(step.width)) + " " + port + " " +
             Written(step.expected, step.width, seed + 1) + " mask " +
             Written(step.mask, step.width, seed + 2);
    case Step::Kind::kSleep: break;
  }
  return "sleep " + std::to_string(step.pause.count()) + "us";
}

bool Same(const Step& a, const Step& b) {
  return a.kind == b.kind && a.pause == b.pause &&
         (a.kind == Step::Kind::kSleep ||
          (a.width == b.width && a.port == b.port && a.count == b.count &&
           a.values == b.values && a.expected == b.expected && a.mask == b.mask));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const brimo::io::Script script = brimo::io::ParseScript(text);

  Require(static_cast<int>(script.steps.size()) + script.lines_with_errors ==
          LinesWithWords(text));
  Require(script.errors.size() ==
          std::min<std::size_t>(script.lines_with_errors, brimo::io::kMostErrorsKept));
  for (std::size_t i = 0; i < script.errors.size(); ++i) {
    Require(!script.errors[i].message.empty());
    Require(i == 0 || script.errors[i - 1].line < script.errors[i].line);
  }

  std::string again;
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    Require(i == 0 || script.steps[i - 1].line < step.line);
    const std::uint32_t bytes = static_cast<std::uint32_t>(brimo::io::Bytes(step.width));
    Require(step.kind == Step::Kind::kSleep ||
            (step.count >= 1 && step.port + step.count * bytes - 1 <= 0xFFFF));
    Require(step.kind != Step::Kind::kWrite || !step.values.empty());
    for (const std::uint32_t value : step.values) Require((value & ~Mask(step.width)) == 0);
    Require((step.expected & ~Mask(step.width)) == 0 && (step.mask & ~Mask(step.width)) == 0);
    Require(step.pause.count() >= 0 && step.pause.count() <= 3600LL * 1000 * 1000);
    again += Line(step, static_cast<unsigned>(i) + static_cast<unsigned>(size)) + "\n";
  }

  const brimo::io::Script reread = brimo::io::ParseScript(again);
  Require(reread.lines_with_errors == 0);
  Require(reread.steps.size() == script.steps.size());
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    Require(Same(reread.steps[i], script.steps[i]));
  }
  return 0;
}
