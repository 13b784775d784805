/*
 * Turns each port access record into text: a data line (a bare value, a timed watch line with
 * changed bits, or a JSON object) and a log line in the script grammar. Report routes every access
 * in two steps: the log line is written and flushed at once, then the data line is added to a
 * buffer of whole lines that FlushIfDue writes out in large blocks for a regular file, or within a
 * millisecond otherwise. The first write error on either stream is kept; later accesses are
 * counted as unlogged or unprinted, not written. Finish runs after the last access and reports
 * those counts.
 */
#include "io/output.h"

#include <algorithm>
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

// kPoll is named "wait", the command whose reads it records; the empty text after the switch is
// only reached for a value outside the enum.
std::string_view CommandName(AccessCommand command) {
  switch (command) {
    case AccessCommand::kRead: return "read";
    case AccessCommand::kWrite: return "write";
    case AccessCommand::kExpect: return "expect";
    case AccessCommand::kWatch: return "watch";
    case AccessCommand::kPoll: return "wait";
  }
  return "";
}

// These words appear both as the JSON "outcome" and after the time in a log line's comment.
std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk: return text::kLoggedOk;
    case Outcome::kFailed: return "failed";
    case Outcome::kUnknown: return "unknown";
    case Outcome::kMismatch: return "mismatch";
  }
  return "";
}

// The seconds by which local time is ahead of UTC; the two calendars differ
// by less than a day.
long UtcOffset(const std::tm& local, const std::tm& utc) {
  // Across a New Year the tm_yday difference would be about 365, so it is replaced by ±1. Example:
  // local Jan 1 01:00 and UTC Dec 31 23:00 give days 1, hours −22, so the offset is 2 hours, 7200
  // seconds.
  long days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return ((days * 24 + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60 +
         (local.tm_sec - utc.tm_sec);
}

// Plain unsigned decimal, so JSON numbers are never negative, whatever --format says.
std::string Number(std::uint32_t value) { return std::to_string(value); }

}  // namespace

std::string FormattedValue(std::uint32_t bits, port::TransferWidth width, OutputFormat format) {
  // Bytes and words are below 2^16, so only a double word can turn negative.
  const auto value = static_cast<std::int32_t>(bits);
  switch (format) {
    case OutputFormat::kDec: return port::ValueText(value, port::DisplayFormat::kDec);
    case OutputFormat::kAmp:
      // &H8000 to &HFFFF read back as negative numbers, which a double
      // word would take as FFFF8000 to FFFFFFFF: written with eight digits,
      // they read as the double word they are.
      if (width == port::TransferWidth::kDword && bits >= 0x8000 && bits <= 0xFFFF) {
        return "&H0000" + port::HexText(value).substr(2);
      }
      return port::ValueText(value, port::DisplayFormat::kHex);
    case OutputFormat::kHex: break;
  }
  // kHex: "0x", then HexText's text without its first two characters.
  return "0x" + port::HexText(value).substr(2);
}

std::string IsoTime(std::chrono::system_clock::time_point time) {
  // Flooring keeps the millisecond part between 0 and 999, and the calendar conversion sees the
  // whole second.
  const auto whole = std::chrono::floor<std::chrono::seconds>(time);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count();
  std::tm local{};
  std::tm utc{};
  CalendarTimes(std::chrono::system_clock::to_time_t(whole), local, utc);
  const long offset = UtcOffset(local, utc);
  // The sign is printed on its own, so the magnitude is split: an offset of −19800 s gives 330
  // minutes, printed as "-05:30".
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
  // Scanning from bit 31 down lists the highest bit first. Example: changed 0x41 gives "6, 0" with
  // count 2.
  for (int bit = 31; bit >= 0; --bit) {
    if ((changed >> bit & 1u) == 0) continue;
    bits += (count++ == 0 ? "" : ", ") + std::to_string(bit);
  }
  // A mask of bits is no signed number: bit 31 alone is 2147483648.
  const std::string mask = format == OutputFormat::kDec ? std::to_string(changed)
                                                        : FormattedValue(changed, width, format);
  return text::ChangedBits(mask, count, bits);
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

// Fields come in a fixed order. "line" appears only for script accesses, and "value" is null for a
// failed read. "expected" and "mask" appear only for expect and wait reads, and "reason" only for
// failed or unknown outcomes.
std::string JsonLine(const AccessRecord& record, std::string_view time) {
  std::string json = "{\"time\":" + JsonString(time) + ",\"command\":" +
                     JsonString(CommandName(record.command));
  if (record.line > 0) json += ",\"line\":" + std::to_string(record.line);
  json += ",\"width\":" + std::to_string(Bits(record.width));
  json += ",\"port\":" + Number(record.port);
  json += ",\"value\":" + (record.has_value ? Number(record.value) : std::string("null"));
  if (record.command == AccessCommand::kExpect || record.command == AccessCommand::kPoll) {
    json += ",\"expected\":" + Number(record.expected) + ",\"mask\":" + Number(record.mask);
  }
  if (record.watching_changes) json += ",\"changed\":" + Number(record.changed);
  json += ",\"outcome\":" + JsonString(OutcomeName(record.outcome));
  if (record.outcome == Outcome::kFailed || record.outcome == Outcome::kUnknown) {
    json += ",\"reason\":" + JsonString(record.reason);
  }
  return json + "}\n";
}

// A line of the script grammar, so that a log can be run again: the
// command, then its time and outcome, and a read's value, in a comment.
std::string LogLine(const AccessRecord& record, std::string_view time) {
  const auto hex = [&](std::uint32_t bits) {
    return FormattedValue(bits, record.width, OutputFormat::kHex);
  };
  const bool is_write = record.command == AccessCommand::kWrite;
  const bool is_expect = record.command == AccessCommand::kExpect;
  // Watch and wait reads are written as plain read lines, so running the log again reads each of
  // them once.
  std::string line = std::string(is_write ? "write" : is_expect ? "expect" : "read") + " -" +
                     std::to_string(port::Bits(record.width)) + " " +
                     hex(record.port);
  if (is_write) line += " " + hex(record.value);
  if (is_expect) {
    line += " " + hex(record.expected);
    // A full-width mask is left out, so an expect that compared every bit logs without "mask".
    if (record.mask != port::FullMask(record.width)) line += " mask " + hex(record.mask);
  }
  line += "  # " + std::string(time) + " " + std::string(OutcomeName(record.outcome));
  switch (record.outcome) {
    case Outcome::kOk:
    case Outcome::kMismatch:
      // Reads and expects record the value they got after the outcome; a write's value already
      // stands in the command.
      if (!is_write && record.has_value) line += " " + hex(record.value);
      break;
    case Outcome::kFailed:
    case Outcome::kUnknown: line += ": " + port::Reason(record.reason); break;
  }
  // Values that polled or watched are not the script's to check again.
  const bool polled = record.command == AccessCommand::kWatch || record.command == AccessCommand::kPoll;
  // The trailing "watch" or "wait" word marks the reads that polled.
  if (polled && record.has_value) {
    line += " " + std::string(CommandName(record.command));
  }
  return line + "\n";
}

Report::Report(const Options& options, std::FILE* data, bool data_is_file, std::FILE* log,
               std::FILE* messages)
    : options_(options),
      data_(data),
      data_is_file_(data_is_file),
      log_(log),
      messages_(messages) {}

void Report::Access(const AccessRecord& record, bool shown) {
  Access(record, shown, std::chrono::system_clock::now());
}

void Report::Access(const AccessRecord& record, bool shown,
                    std::chrono::system_clock::time_point made) {
  const bool watch = record.command == AccessCommand::kWatch;
  std::string time;
  // The time is only computed when something shows it: JSON, the log, or a watch line.
  if (options_.json || log_ != nullptr || watch) time = IsoTime(made);
  if (log_ != nullptr) {
    // After the first log failure nothing more is written. That access and every later one count
    // as unlogged.
    if (log_error_ == 0) {
      const std::string line = LogLine(record, time);
      // Flushing each line means an access is in the log before its data line is even buffered.
      if (std::fputs(line.c_str(), log_) == EOF || std::fflush(log_) != 0) log_error_ = errno;
    }
    if (log_error_ != 0) ++unlogged_;
  }
  if (!shown) return;
  std::string line = DataLine(record, time);
  if (line.empty()) return;
  // Once either stream is broken, data lines are counted rather than buffered.
  if (Broken()) {
    ++unprinted_;
    return;
  }
  pending_ += line;
  FlushIfDue();
}

// With --json every shown access prints, even a failed read. Plain text prints nothing without a
// value, nor for records with printed_as_data false.
std::string Report::DataLine(const AccessRecord& record, std::string_view time) const {
  if (options_.json) return JsonLine(record, time);
  if (!record.has_value) return "";
  if (record.command == AccessCommand::kWatch) {
    std::string line = std::string(time) + " " +
                       FormattedValue(record.value, record.width, options_.format);
    if (record.changed != 0) {
      line += " " + ChangedBitsText(record.changed, record.width, options_.format);
    }
    return line + '\n';
  }
  if (!record.printed_as_data) return "";
  return FormattedValue(record.value, record.width, options_.format) + '\n';
}

void Report::Message(std::string_view location, std::string_view text) {
  // Pending data goes out first, so a message follows the values printed before it.
  Flush();
  std::fprintf(messages_, "brimo-io: %.*s%.*s\n", static_cast<int>(location.size()),
               location.data(), static_cast<int>(text.size()), text.data());
}

// A regular file takes large writes; a reader at the other end of a pipe
// or a person at a terminal gets each line within a millisecond, and a
// closed pipe stops the accesses at the next flush.
void Report::FlushIfDue() {
  constexpr std::size_t kFileBuffer = 64 * 1024;
  if (data_is_file_) {
    // A regular file is written only when 64 KiB have gathered, or when Flush is called directly.
    if (pending_.size() >= kFileBuffer) Flush();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // Lines buffered after a flush wait for the next access or an explicit Flush; this is why
  // messages flush first.
  if (now - last_flush_ >= std::chrono::milliseconds(1)) {
    Flush();
    last_flush_ = now;
  }
}

void Report::Flush() {
  if (Broken() || pending_.empty()) return;
  const std::size_t written = std::fwrite(pending_.data(), 1, pending_.size(), data_);
  // On a short write, the newlines left in the unwritten part count as lost lines. Example: three
  // lines pending and one and a half written leaves two newlines, so 2 unprinted. The buffer is
  // cleared either way.
  if (written != pending_.size() || std::fflush(data_) != 0) {
    data_error_ = errno;
    unprinted_ += static_cast<std::size_t>(std::count(
        pending_.begin() + static_cast<std::ptrdiff_t>(written), pending_.end(), '\n'));
  }
  pending_.clear();
}

ExitStatus Report::BrokenStatus() const {
  // A closed pipe with a working log is no failure; any log error, or any other output error, is.
  return log_error_ == 0 && IsClosedPipe(data_error_) ? kDone : kAccessFailed;
}

void Report::Finish() {
  if (!Broken()) return;
  // A log that holds every access made has each value a closed pipe lost.
  const bool logged = log_ != nullptr && log_error_ == 0;
  // Silent when only the reader of a pipe went away and either nothing was lost or the log holds
  // every access.
  if (log_error_ == 0 && IsClosedPipe(data_error_) && (unprinted_ == 0 || logged)) return;
  // A log error takes precedence: the message names the log file and the log's errno.
  const bool is_log = log_error_ != 0;
  std::fprintf(messages_, "brimo-io: %s\n",
               text::OutputFailed(is_log ? options_.log_file : "",
                                  std::strerror(is_log ? log_error_ : data_error_), unprinted_,
                                  unlogged_, logged)
                   .c_str());
}

}  // namespace brimo::io
