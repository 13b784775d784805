#include "io/script.h"

#include <algorithm>

#include "io/arguments.h"
#include "io/io_text.h"

namespace brimo::io {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void SplitWords(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t start = 0;
  while (true) {
    start = line.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) return;
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    start = end;
  }
}

}  // namespace

Script ParseScript(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  Script script;
  // Room for every step at once: one a line, and no line that makes a step
  // is shorter than "read 0".
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  script.steps.reserve(std::min(lines, text.size() / 7 + 1));
  std::vector<std::string_view> words;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    SplitWords(line, words);
    if (words.empty()) continue;
    try {
      if (!IsStepCommand(words.front())) throw UsageError(text::NotAScriptCommand(words.front()));
      script.steps.push_back(ParseStep(words, number));
    } catch (const InputError& e) {
      if (script.errors.size() < kMostErrorsKept) script.errors.push_back({number, e.what()});
      ++script.lines_with_errors;
    }
  }
  return script;
}

}  // namespace brimo::io
