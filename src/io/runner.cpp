#include "io/runner.h"

#include <chrono>

#include "io/arguments.h"
#include "io/io_text.h"
#include "io/system.h"
#include "port/transfer_messages.h"

namespace brimo::io {
namespace {

using AccessCommand = AccessRecord::Command;
using Outcome = AccessRecord::Outcome;

AccessRecord Record(AccessCommand command, TransferWidth width, std::uint16_t port, int line) {
  return {command, width, port, false, 0, Outcome::kOk, {}, 0, 0, false, 0, line, false};
}

std::string_view Noun(const Step& step) {
  return step.kind == Step::Kind::kWrite ? "write" : "read";
}

}  // namespace

std::string Runner::Where(int line) const {
  return script_.empty() ? std::string() : text::Location(script_, line);
}

bool Runner::Access(AccessRecord& record) {
  const bool is_write = record.command == AccessCommand::kWrite;
  try {
    if (is_write) {
      port::WriteBits(driver_, record.port, record.width, record.value);
    } else {
      record.value = static_cast<std::uint32_t>(port::ReadValue(driver_, record.port,
                                                                record.width));
      record.has_value = true;
    }
    if (record.line > 0) last_line_made_ = record.line;
    return true;
  } catch (const port::DriverError& e) {
    record.outcome = e.kind() == port::DriverError::Kind::kDriverFailed ? Outcome::kUnknown
                                                                         : Outcome::kFailed;
    record.reason = e.reason();
    report_.Access(record, true);
    // A Ctrl+C reaches the port helper too, which may end before it
    // answers: that access was cut short by the user, not refused.
    if (!io::Interrupted()) {
      report_.Message(Where(record.line),
                      port::DriverFailureMessage(e, {record.width, is_write}, ""));
    }
    return false;
  }
}

ExitStatus Runner::Run(const std::vector<Step>& steps, std::string_view script, bool verify) {
  script_ = script;
  verify_ = verify;
  for (const Step& step : steps) {
    const ExitStatus status = RunStep(step);
    if (status != kDone) return status;
    if (StopRequested()) {
      if (!interrupted_) return report_.BrokenStatus();
      if (!stop_said_) SayStopped(step, 0, 0);
      return kDone;
    }
  }
  report_.Flush();
  return report_.Broken() ? report_.BrokenStatus() : kDone;
}

bool Runner::CutShort() {
  interrupted_ = interrupted_ || io::Interrupted();
  return interrupted_;
}

bool Runner::StopRequested() { return CutShort() || report_.Broken(); }

void Runner::SayStopped(const Step& step, std::size_t made, std::size_t total) {
  const std::string progress = !script_.empty() ? text::LastLineMade(script_, last_line_made_)
                               : total > 1      ? text::MadeOf(made, total, Noun(step))
                                                : std::string(text::kEveryAccessBefore);
  report_.Message("", text::StoppedBy(io::InterruptionName(), progress));
  stop_said_ = true;
}

ExitStatus Runner::RunStep(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kRead: return Read(step);
    case Step::Kind::kWrite: return Write(step);
    case Step::Kind::kExpect: return Expect(step);
    case Step::Kind::kWait: return Wait(step);
    case Step::Kind::kSleep:
      report_.Flush();
      Pause(step.pause);
      return kDone;
  }
  return kDone;
}

ExitStatus Runner::Read(const Step& step) {
  for (std::uint32_t i = 0; i < step.count; ++i) {
    // After the first access of a step, a request to stop and broken
    // output end it too.
    if (i > 0 && StopRequested()) {
      if (interrupted_) SayStopped(step, i, step.count);
      return interrupted_ ? kDone : report_.BrokenStatus();
    }
    const auto port = static_cast<std::uint16_t>(
        step.port + i * static_cast<std::uint32_t>(port::Bytes(step.width)));
    AccessRecord record = Record(AccessCommand::kRead, step.width, port, step.line);
    record.printed_as_data = true;
    if (!Access(record)) {
      if (CutShort()) return kDone;
      if (step.count > 1) report_.Message(Where(step.line), text::StoppedAt(i + 1, step.count));
      return kAccessFailed;
    }
    report_.Access(record, true);
    if (verify_ && step.logged_value && record.value != *step.logged_value) {
      const auto shown = [&](std::uint32_t bits) {
        return FormattedValue(bits, step.width, report_.format());
      };
      report_.Message(Where(step.line),
                      text::NotAsLogged(port::TransferName({step.width, false}), port,
                                        shown(record.value), shown(*step.logged_value)));
      return kMismatch;
    }
  }
  return kDone;
}

// A masked write reads the port first and writes it back with the bits of
// the mask replaced: two accesses, each reported.
ExitStatus Runner::Write(const Step& step) {
  std::vector<std::uint32_t> masked_value;
  if (step.masked) {
    AccessRecord read = Record(AccessCommand::kRead, step.width, step.port, step.line);
    if (!Access(read)) return CutShort() ? kDone : kAccessFailed;
    report_.Access(read, true);
    if (StopRequested()) return interrupted_ ? kDone : report_.BrokenStatus();
    masked_value.push_back((read.value & ~step.mask) | (step.expected & step.mask));
  }
  const std::vector<std::uint32_t>& values = step.masked ? masked_value : step.values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && StopRequested()) {
      if (interrupted_) SayStopped(step, i, values.size());
      return interrupted_ ? kDone : report_.BrokenStatus();
    }
    AccessRecord record = Record(AccessCommand::kWrite, step.width, step.port, step.line);
    record.has_value = true;
    record.value = values[i];
    if (!Access(record)) {
      if (CutShort()) return kDone;
      if (values.size() > 1) report_.Message(Where(step.line), text::StoppedAt(i + 1, values.size()));
      return kAccessFailed;
    }
    report_.Access(record, true);
  }
  return kDone;
}

std::string Runner::Mismatch(const Step& step, std::uint32_t value) const {
  const auto shown = [&](std::uint32_t bits) {
    return FormattedValue(bits, step.width, report_.format());
  };
  return text::Mismatch(port::TransferName({step.width, false}), step.port, shown(value),
                        shown(step.expected & step.mask),
                        step.mask == port::FullMask(step.width) ? "" : shown(step.mask),
                        shown(value & step.mask), !script_.empty());
}

ExitStatus Runner::Expect(const Step& step) {
  AccessRecord record = Record(AccessCommand::kExpect, step.width, step.port, step.line);
  record.expected = step.expected;
  record.mask = step.mask;
  if (!Access(record)) return CutShort() ? kDone : kAccessFailed;
  const bool match = (record.value & step.mask) == (step.expected & step.mask);
  record.outcome = match ? Outcome::kOk : Outcome::kMismatch;
  report_.Access(record, true);
  if (match) return kDone;
  report_.Message(Where(step.line), Mismatch(step, record.value));
  return kMismatch;
}

// Polls on a rhythm of its own, from the first read: a read that came late
// is not made up for. The last read is made at or after the timeout, so a
// value that arrives just in time is seen.
ExitStatus Runner::Wait(const Step& step) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + step.timeout;
  auto next = start;
  while (true) {
    AccessRecord record = Record(AccessCommand::kPoll, step.width, step.port, step.line);
    record.expected = step.expected;
    record.mask = step.mask;
    if (!Access(record)) return CutShort() ? kDone : kAccessFailed;
    const bool match = (record.value & step.mask) == (step.expected & step.mask);
    record.outcome = match ? Outcome::kOk : Outcome::kMismatch;
    report_.Access(record, true);
    if (match) return kDone;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      report_.Message(Where(step.line),
                      text::WaitTimedOut(Mismatch(step, record.value),
                                         text::DurationText(step.timeout)));
      return kMismatch;
    }
    if (StopRequested()) {
      if (interrupted_) SayStopped(step, 0, 0);
      return interrupted_ ? kDone : report_.BrokenStatus();
    }
    next += step.pause;
    if (next > deadline) next = deadline;
    report_.Flush();
    if (next > now) Pause(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
    if (next < now) next = now;
  }
}

ExitStatus Runner::Watch(const io::Watch& watch) {
  auto next = std::chrono::steady_clock::now();
  std::optional<std::uint32_t> last;
  for (std::uint32_t reads = 0; watch.count == 0 || reads < watch.count; ++reads) {
    if (io::Interrupted()) break;
    AccessRecord record = Record(AccessCommand::kWatch, watch.width, watch.port, 0);
    if (!Access(record)) {
      if (io::Interrupted()) break;
      return kAccessFailed;
    }
    record.watching_changes = watch.changes;
    record.changed = watch.changes && last ? *last ^ record.value : 0;
    report_.Access(record, !watch.changes || !last || record.changed != 0);
    if (report_.Broken()) return report_.BrokenStatus();
    last = record.value;
    if (watch.count != 0 && reads + 1 == watch.count) break;
    // Reads keep their rhythm; one that came late is not made up for.
    next += watch.every;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    report_.Flush();
    if (report_.Broken()) return report_.BrokenStatus();
    Pause(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
  }
  report_.Flush();
  return report_.Broken() ? report_.BrokenStatus() : kDone;
}

}  // namespace brimo::io
