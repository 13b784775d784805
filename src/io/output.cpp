#include "io/output.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "io/arguments.h"
#include "io/io_text.h"
#include "io/system.h"
#include "port/number_text.h"
#include "port/transfer_messages.h"
#include "port/unicode_text.h"

namespace brimo::io {
namespace {

using AccessCommand = AccessRecord::Command;
using Outcome = AccessRecord::Outcome;

std::string_view CommandName(AccessCommand command) {
  switch (command) {
    case AccessCommand::kRead: return "read";
    case AccessCommand::kWrite: return "write";
    case AccessCommand::kExpect: return "expect";
    case AccessCommand::kWatch: return "watch";
  }
  return "";
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk: return "ok";
    case Outcome::kFailed: return "failed";
    case Outcome::kUnknown: return "unknown";
    case Outcome::kMismatch: return "mismatch";
  }
  return "";
}

// The seconds by which local time is ahead of UTC; the two calendars differ
// by less than a day.
long UtcOffset(const std::tm& local, const std::tm& utc) {
  long days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return ((days * 24 + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60 +
         (local.tm_sec - utc.tm_sec);
}

std::string Number(std::uint32_t value) { return std::to_string(value); }

}  // namespace

std::string FormattedValue(std::uint32_t bits, port::TransferWidth, OutputFormat format) {
  // Bytes and words are below 2^16, so only a double word can turn negative.
  const auto value = static_cast<std::int32_t>(bits);
  switch (format) {
    case OutputFormat::kDec: return port::ValueText(value, port::DisplayFormat::kDec);
    case OutputFormat::kAmp: return port::ValueText(value, port::DisplayFormat::kHex);
    case OutputFormat::kHex: break;
  }
  return "0x" + port::HexText(value).substr(2);
}

std::string IsoTime(std::chrono::system_clock::time_point time) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(time);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count();
  std::tm local{};
  std::tm utc{};
  CalendarTimes(std::chrono::system_clock::to_time_t(whole), local, utc);
  const long offset = UtcOffset(local, utc);
  const long offset_minutes = (offset < 0 ? -offset : offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<int>(milliseconds),
                offset < 0 ? '-' : '+', offset_minutes / 60, offset_minutes % 60);
  return text;
}

std::string ChangedBitsText(std::uint32_t changed, port::TransferWidth width,
                            OutputFormat format) {
  std::string bits;
  int count = 0;
  for (int bit = 31; bit >= 0; --bit) {
    if ((changed >> bit & 1u) == 0) continue;
    bits += (count++ == 0 ? "" : ", ") + std::to_string(bit);
  }
  return text::ChangedBits(FormattedValue(changed, width, format), count, bits);
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    const port::Utf8Character character = port::FirstCharacter(text);
    const char c = text.front();
    if (!character.valid) {
      json += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (character.code_point < 0x20 || character.code_point == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(character.code_point));
      json += escaped;
    } else {
      json.append(text.substr(0, character.length));
    }
    text.remove_prefix(character.length);
  }
  return json + "\"";
}

std::string JsonLine(const AccessRecord& record, std::string_view time) {
  std::string json = "{\"time\":" + JsonString(time) + ",\"command\":" +
                     JsonString(CommandName(record.command));
  if (record.line > 0) json += ",\"line\":" + std::to_string(record.line);
  json += ",\"width\":" + std::to_string(Bits(record.width));
  json += ",\"port\":" + Number(record.port);
  json += ",\"value\":" + (record.has_value ? Number(record.value) : std::string("null"));
  if (record.command == AccessCommand::kExpect) {
    json += ",\"expected\":" + Number(record.expected) + ",\"mask\":" + Number(record.mask);
  }
  if (record.watching_changes) json += ",\"changed\":" + Number(record.changed);
  json += ",\"outcome\":" + JsonString(OutcomeName(record.outcome));
  if (record.outcome == Outcome::kFailed || record.outcome == Outcome::kUnknown) {
    json += ",\"reason\":" + JsonString(record.reason);
  }
  return json + "}\n";
}

std::string LogLine(const AccessRecord& record, std::string_view time) {
  const auto hex = [](std::uint32_t bits) {
    return port::HexText(static_cast<std::int32_t>(bits));
  };
  std::string line = std::string(time) + " " + std::string(CommandName(record.command)) + " " +
                     std::to_string(Bits(record.width)) +
                     " " + port::HexText(std::int32_t{record.port}) + " " +
                     (record.has_value ? hex(record.value) : "-") + " " +
                     std::string(OutcomeName(record.outcome));
  switch (record.outcome) {
    case Outcome::kOk: break;
    case Outcome::kFailed:
    case Outcome::kUnknown: line += ": " + port::Reason(record.reason); break;
    case Outcome::kMismatch:
      line += ": " + text::ExpectedUnderMask(hex(record.expected),
                                             record.mask == FullMask(record.width)
                                                 ? ""
                                                 : hex(record.mask));
      break;
  }
  return line + "\n";
}

Report::Report(const Options& options, std::FILE* data, std::FILE* log, std::FILE* messages)
    : options_(options), data_(data), log_(log), messages_(messages) {}

void Report::Access(const AccessRecord& record, bool shown) {
  const bool watch = record.command == AccessCommand::kWatch;
  std::string time;
  if (options_.json || log_ != nullptr || watch) time = IsoTime(std::chrono::system_clock::now());
  if (shown && !broken_) {
    std::string line;
    if (options_.json) {
      line = JsonLine(record, time);
    } else if (watch && record.has_value) {
      line = time + " " + FormattedValue(record.value, record.width, options_.format);
      if (record.changed != 0) {
        line += " " + ChangedBitsText(record.changed, record.width, options_.format);
      }
      line += '\n';
    } else if (record.command == AccessCommand::kRead && record.has_value) {
      line = FormattedValue(record.value, record.width, options_.format) + '\n';
    }
    bool failed = std::fwrite(line.data(), 1, line.size(), data_) != line.size();
    // A watch may run for hours: each line is out as soon as it is read.
    if (watch && !failed) failed = std::fflush(data_) != 0;
    Check(data_, false, failed);
  }
  if (log_ != nullptr && !broken_) {
    const std::string line = LogLine(record, time);
    const bool failed = std::fputs(line.c_str(), log_) == EOF || std::fflush(log_) != 0;
    Check(log_, true, failed);
  }
}

void Report::Message(std::string_view location, std::string_view text) {
  Flush();
  std::fprintf(messages_, "brimo-io: %.*s%.*s\n", static_cast<int>(location.size()),
               location.data(), static_cast<int>(text.size()), text.data());
}

void Report::Flush() {
  if (!broken_) Check(data_, false, std::fflush(data_) != 0);
}

void Report::Check(std::FILE* file, bool is_log, bool failed) {
  if (!failed && std::ferror(file) == 0) return;
  const int error = errno;
  broken_ = true;
  if (!is_log && IsClosedPipe(error)) return;
  broken_status_ = kAccessFailed;
  std::fprintf(messages_, "brimo-io: %s\n",
               text::OutputFailed(is_log ? options_.log_file : "", std::strerror(error)).c_str());
}

}  // namespace brimo::io
