// Any script text at all, as brimo-io run reads it. Checking never fails
// but with its messages: every line that holds a word is either a step or
// a line with an error, never both, never dropped; every step lies inside
// the I/O space, with values and masks of its width, and pauses, polls and
// timeouts of at most an hour; and the steps, written out again in other
// number forms (0x, &H, decimal), read back as the same steps, a logged
// read's value with them.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/arguments.h"
#include "io/script.h"
#include "port/port_transfer.h"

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
                                        : (1u << brimo::port::Bits(width)) - 1;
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
  return "-" + std::to_string(brimo::port::Bits(width));
}

std::string Duration(std::chrono::microseconds duration) {
  return std::to_string(duration.count()) + "us";
}

std::string Line(const Step& step, unsigned seed) {
  // Ports 8, 16 and 32 in decimal would be refused as widths without their -.
  const bool like_a_width = step.port == 8 || step.port == 16 || step.port == 32;
  const std::string port = Written(step.port, TransferWidth::kDword, like_a_width ? 1 : seed);
  const std::string start = WidthOption(step.width) + " " + port;
  const auto mask = [&] {
    return step.masked ? " mask " + Written(step.mask, step.width, seed + 2) : std::string();
  };
  switch (step.kind) {
    case Step::Kind::kRead: {
      std::string line = "read " + start + " " + std::to_string(step.count);
      if (step.logged_value) {
        line += "  # 2026-01-01T00:00:00.000+00:00 ok " + Written(*step.logged_value, step.width, seed);
      }
      return line;
    }
    case Step::Kind::kWrite: {
      if (step.masked) return "write " + start + " " + Written(step.expected, step.width, seed) + mask();
      std::string line = "write " + start;
      for (const std::uint32_t value : step.values) line += " " + Written(value, step.width, ++seed);
      return line;
    }
    case Step::Kind::kExpect:
      return "expect " + start + " " + Written(step.expected, step.width, seed + 1) + mask();
    case Step::Kind::kWait:
      return "wait " + start + " " + Written(step.expected, step.width, seed + 1) + " timeout " +
             Duration(step.timeout) + mask() + " every " + Duration(step.pause);
    case Step::Kind::kSleep: break;
  }
  return "sleep " + Duration(step.pause);
}

bool Same(const Step& a, const Step& b) {
  return a.kind == b.kind && a.pause == b.pause &&
         (a.kind == Step::Kind::kSleep ||
          (a.width == b.width && a.port == b.port && a.count == b.count &&
           a.values == b.values && a.expected == b.expected && a.mask == b.mask &&
           a.masked == b.masked && a.timeout == b.timeout && a.logged_value == b.logged_value));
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
    const std::uint32_t bytes = static_cast<std::uint32_t>(brimo::port::Bytes(step.width));
    Require(step.kind == Step::Kind::kSleep ||
            (step.count >= 1 && step.port + step.count * bytes - 1 <= 0xFFFF));
    Require(step.kind != Step::Kind::kWrite || !step.values.empty());
    // A masked write has one value, kept as the bits to put under its mask.
    Require(step.kind != Step::Kind::kWrite || !step.masked || step.values.size() == 1);
    for (const std::uint32_t value : step.values) Require((value & ~Mask(step.width)) == 0);
    Require((step.expected & ~Mask(step.width)) == 0 && (step.mask & ~Mask(step.width)) == 0);
    Require(!step.logged_value || (*step.logged_value & ~Mask(step.width)) == 0);
    constexpr auto kHour = std::chrono::hours(1);
    Require(step.pause.count() >= 0 && step.pause <= kHour);
    Require(step.timeout.count() >= 0 && step.timeout <= kHour);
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
