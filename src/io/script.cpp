#include "io/script.h"

#include <algorithm>

#include "io/arguments.h"
#include "io/commands.h"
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

// A log line's comment holds the access's time and outcome, and a read's
// value: "# 2026-01-01T10:00:00.000+00:00 ok 0x5A". The value of a single
// read is what a replay with --verify checks; reads that polled or watched
// say so after the value, and are not checked: a replay cannot make a
// device give the same values at the same moments. Gives whether the
// comment is such a log comment.
bool TakeLoggedValue(std::string_view comment, Step& step, std::vector<std::string_view>& words) {
  SplitWords(comment, words);
  if (words.size() < 2) return false;
  const std::string_view outcome = words[1];
  if (outcome != text::kLoggedOk) {
    // failed:, unknown: or mismatch: no value that a replay must give again.
    return outcome == "failed:" || outcome == "unknown:" || outcome == "mismatch";
  }
  if (words.size() == 4 && (words[3] == "watch" || words[3] == "wait")) return true;
  if (words.size() != 3) return false;
  try {
    step.logged_value = BitsArgument(words[2], text::kValue, {step.width, false});
    return true;
  } catch (const InputError&) {
    return false;
  }
}

}  // namespace

Script ParseScript(std::string_view text, bool verify) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  Script script;
  // Room for every step at once: one a line, and no line that makes a step
  // is shorter than "read 0".
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  script.steps.reserve(std::min(lines, text.size() / 7 + 1));
  std::vector<std::string_view> words;
  const GivenOptions no_options;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t hash = std::min(line.find('#'), line.size());
    const std::string_view comment = line.substr(std::min(hash + 1, line.size()));
    SplitWords(line.substr(0, hash), words);
    if (words.empty()) continue;
    try {
      const CommandEntry* command = FindCommand(words.front());
      if (command == nullptr || !command->in_scripts) {
        throw UsageError(text::NotAScriptCommand(words.front()));
      }
      CommandWords command_words(words, command->usages);
      Step step = std::get<Step>(command->parse(command_words, no_options, number));
      const bool single_read = step.kind == Step::Kind::kRead && step.count == 1;
      const bool logged = verify && single_read && TakeLoggedValue(comment, step, words);
      // A replay checks every read, or says which one it cannot.
      if (verify && step.kind == Step::Kind::kRead && !logged) {
        throw InputError(text::NotALoggedRead());
      }
      script.steps.push_back(std::move(step));
    } catch (const InputError& e) {
      if (script.errors.size() < kMostErrorsKept) script.errors.push_back({number, e.what()});
      ++script.lines_with_errors;
    }
  }
  return script;
}

}  // namespace brimo::io
