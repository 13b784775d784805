// What brimo-io writes per access: the data line on standard output (or a
// JSON object with --json), and a line in the log with --log; and the
// messages on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/command_line.h"
#include "io/exit_status.h"
#include "port/port_transfer.h"

namespace brimo::io {

// 90, 0x5A or &H5A. Decimal and &H text follow the window: a double word
// with its top bit set is negative in decimal (-1), a byte or word never is.
// Each is read back as the same bits of the width.
std::string FormattedValue(std::uint32_t bits, port::TransferWidth width, OutputFormat format);

// "2025-06-01T10:00:00.123+02:00": local time, to the millisecond, with its
// offset from UTC.
std::string IsoTime(std::chrono::system_clock::time_point time);

// "changed &H41 (bits 6, 0)": the bits that differ, highest first.
std::string ChangedBitsText(std::uint32_t changed, port::TransferWidth width,
                            OutputFormat format);

// Text as a JSON string, quotes included; bytes that are not UTF-8 become
// U+FFFD.
std::string JsonString(std::string_view text);

struct AccessRecord {
  // kPoll: a read of wait.
  enum class Command : std::uint8_t { kRead, kWrite, kExpect, kWatch, kPoll };
  enum class Outcome : std::uint8_t {
    kOk,
    kFailed,    // the driver refused or failed the access: nothing was accessed
    kUnknown,   // the driver broke down during it: whether the port was accessed is unknown
    kMismatch,  // an expect's read gave another value
  };

  Command command;
  port::TransferWidth width;
  std::uint16_t port;
  bool has_value;        // false for a read that failed
  std::uint32_t value;   // the bits read or written
  Outcome outcome;
  std::string_view reason;  // failed, unknown
  std::uint32_t expected;   // expect, poll
  std::uint32_t mask;       // expect, poll
  bool watching_changes;    // watch --changes
  std::uint32_t changed;    // watch --changes: the bits that differ from the last read
  int line;                 // the script line, or 0
  bool printed_as_data;     // a read that prints its value (not a masked write's)
};

std::string JsonLine(const AccessRecord& record, std::string_view time);
std::string LogLine(const AccessRecord& record, std::string_view time);

// Where the records and messages go. The log line of an access is written
// before its data line, and whatever happens to standard output, so that
// the log holds every access made. Data is kept in a buffer of its own: to
// a regular file it goes in large writes, to anything else (a pipe, a
// terminal) at most a millisecond after it was made, and before every pause
// and message. Output that cannot be written stops the program; Finish
// then says what was lost: how many values were not printed, how many
// accesses are not in the log. A closed standard output (a pipe whose
// reader ended) is no failure, and quiet where nothing was lost.
class Report {
 public:
  // data_is_file: whether data goes to a regular file.
  Report(const Options& options, std::FILE* data, bool data_is_file, std::FILE* log,
         std::FILE* messages);

  // shown: whether the access has a data line (watch --changes shows only
  // reads that differ); the log records every access.
  void Access(const AccessRecord& record, bool shown);
  // An access made at the time given, as in a run.
  void Access(const AccessRecord& record, bool shown, std::chrono::system_clock::time_point time);
  // A message on standard error, after the data written before it;
  // location: "script.txt:7: ", or empty.
  void Message(std::string_view location, std::string_view text);
  void Flush();
  // Says what broken output lost, once the accesses are over.
  void Finish();
  bool Broken() const { return data_error_ != 0 || log_error_ != 0; }
  // kDone when standard output was closed, kAccessFailed otherwise.
  ExitStatus BrokenStatus() const;
  OutputFormat format() const { return options_.format; }

 private:
  std::string DataLine(const AccessRecord& record, std::string_view time) const;
  void FlushIfDue();

  const Options& options_;
  std::FILE* data_;
  bool data_is_file_;
  std::string pending_;  // data lines not yet written, whole lines
  std::chrono::steady_clock::time_point last_flush_{};
  std::FILE* log_;
  std::FILE* messages_;
  int data_error_ = 0;  // errno of the write that failed
  int log_error_ = 0;
  std::size_t unprinted_ = 0;  // data lines of accesses made, not printed
  std::size_t unlogged_ = 0;   // accesses made, not in the log
};

}  // namespace brimo::io
