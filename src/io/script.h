// Scripts: one command per line (read, write, expect, sleep), # comments and
// blank lines. A script is checked whole before its first access: a script
// with an error on any line makes no access at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/steps.h"

namespace brimo::io {

struct ScriptError {
  int line;  // from 1
  std::string message;
};

struct Script {
  std::vector<Step> steps;
  // The first kMostErrorsKept errors, in line order.
  std::vector<ScriptError> errors;
  int lines_with_errors = 0;
};

inline constexpr std::size_t kMostErrorsKept = 20;

// Reads a script's text, whatever bytes it holds. Lines end with a line
// feed, or a carriage return and a line feed; a byte order mark at the start
// is passed over. Words are separated by blanks and tabs.
// verify: the script is a log to check, and each of its reads must carry
// the value logged, or say that it polled.
Script ParseScript(std::string_view text, bool verify = false);

}  // namespace brimo::io
