#include "io/runner.h"

#include "io/arguments.h"
#include "io/io_text.h"
#include "io/system.h"
#include "port/transfer_messages.h"

namespace brimo::io {
namespace {

using AccessCommand = AccessRecord::Command;
using Outcome = AccessRecord::Outcome;

AccessRecord Record(AccessCommand command, TransferWidth width, std::uint16_t port, int line) {
  return {command, width, port, false, 0, Outcome::kOk, {}, 0, 0, false, 0, line};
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

ExitStatus Runner::Run(const std::vector<Step>& steps, std::string_view script) {
  script_ = script;
  for (const Step& step : steps) {
    const ExitStatus status = RunStep(step);
    if (status != kDone) return status;
    if (StopRequested()) {
      if (!interrupted_) return report_.BrokenStatus();
      report_.Message(Where(step.line), text::Interrupted());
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

ExitStatus Runner::RunStep(const Step& step) {
  // After the first access of a step, Ctrl+C and broken output end it too.
  // An access that Ctrl+C cut short did not fail.
  const auto failed = [&](std::size_t done, std::size_t total) {
    if (CutShort()) return kDone;
    if (total > 1) report_.Message(Where(step.line), text::StoppedAt(done + 1, total));
    return kAccessFailed;
  };
  switch (step.kind) {
    case Step::Kind::kRead:
      for (std::uint32_t i = 0; i < step.count && (i == 0 || !StopRequested()); ++i) {
        const auto port = static_cast<std::uint16_t>(
            step.port + i * static_cast<std::uint32_t>(Bytes(step.width)));
        AccessRecord record = Record(AccessCommand::kRead, step.width, port, step.line);
        if (!Access(record)) return failed(i, step.count);
        report_.Access(record, true);
      }
      return kDone;
    case Step::Kind::kWrite:
      for (std::size_t i = 0; i < step.values.size() && (i == 0 || !StopRequested()); ++i) {
        AccessRecord record = Record(AccessCommand::kWrite, step.width, step.port, step.line);
        record.has_value = true;
        record.value = step.values[i];
        if (!Access(record)) return failed(i, step.values.size());
        report_.Access(record, true);
      }
      return kDone;
    case Step::Kind::kExpect:
      return Expect(step);
    case Step::Kind::kSleep:
      report_.Flush();
      Pause(step.pause);
      return kDone;
  }
  return kDone;
}

ExitStatus Runner::Expect(const Step& step) {
  AccessRecord record = Record(AccessCommand::kExpect, step.width, step.port, step.line);
  record.expected = step.expected;
  record.mask = step.mask;
  if (!Access(record)) return CutShort() ? kDone : kAccessFailed;
  const std::uint32_t value = record.value;
  const bool match = (value & step.mask) == (step.expected & step.mask);
  record.outcome = match ? Outcome::kOk : Outcome::kMismatch;
  report_.Access(record, true);
  if (match) return kDone;
  const OutputFormat format = report_.format();
  const auto shown = [&](std::uint32_t bits) { return FormattedValue(bits, step.width, format); };
  report_.Message(Where(step.line),
                  text::Mismatch(port::TransferName({step.width, false}), step.port,
                                 shown(value), shown(step.expected & step.mask),
                                 step.mask == FullMask(step.width) ? "" : shown(step.mask),
                                 shown(value & step.mask), !script_.empty()));
  return kMismatch;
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
    Pause(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
  }
  report_.Flush();
  return report_.Broken() ? report_.BrokenStatus() : kDone;
}

}  // namespace brimo::io
