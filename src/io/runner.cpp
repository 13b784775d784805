#include "io/runner.h"

#include <chrono>

#include "io/arguments.h"
#include "io/io_text.h"
#include "io/system.h"
#include "port/port_steps.h"
#include "port/transfer_messages.h"

namespace brimo::io {
namespace {

using AccessCommand = AccessRecord::Command;
using Outcome = AccessRecord::Outcome;
using port::PortStepResult;

AccessRecord Record(AccessCommand command, TransferWidth width, std::uint16_t port, int line) {
  return {command, width, port, false, 0, Outcome::kOk, {}, 0, 0, false, 0, line, false};
}

// A wait's read, with what it waits for.
AccessRecord PollRecord(const Step& step) {
  AccessRecord record = Record(AccessCommand::kPoll, step.width, step.port, step.line);
  record.expected = step.expected;
  record.mask = step.mask;
  return record;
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
    last_access_ = std::chrono::system_clock::now();
    if (record.line > 0) last_line_made_ = record.line;
    return true;
  } catch (const port::DriverError& e) {
    ReportFailure(record, e);
    return false;
  }
}

void Runner::ReportFailure(AccessRecord& record, const port::DriverError& e) {
  record.outcome = e.kind() == port::DriverError::Kind::kDriverFailed ? Outcome::kUnknown
                                                                       : Outcome::kFailed;
  record.reason = e.reason();
  report_.Access(record, true);
  // A Ctrl+C reaches the port helper too, which may end before it
  // answers: that access was cut short by the user, not refused.
  if (!io::Interrupted()) {
    const bool is_write = record.command == AccessCommand::kWrite;
    report_.Message(Where(record.line),
                    port::DriverFailureMessage(e, {record.width, is_write}, ""));
  }
}

ExitStatus Runner::Run(const std::vector<Step>& steps, std::string_view script) {
  script_ = script;
  // A driver that makes runs itself (the port helper's, the simulated
  // PC's) gets them whole; any other, one access a call, each reported as
  // soon as it is made. A driver that cannot be loaded says so at its
  // first access.
  try {
    run_length_ = driver_.RunsStepsItself() ? port::kMostStepsPerCall : 1;
  } catch (const port::DriverError&) {
    run_length_ = 1;
  }
  RunPosition at{0, 0};
  while (at.step < steps.size()) {
    const Step& step = steps[at.step];
    ExitStatus status = kDone;
    if (InRuns(step)) {
      status = RunAccesses(steps, at);
    } else {
      status = RunStep(step);
      at = {at.step + 1, 0};
    }
    if (status != kDone || stop_said_) return status;
    if (StopRequested()) {
      if (!interrupted_) return report_.BrokenStatus();
      // Between two accesses of one step, or between two steps.
      if (at.access > 0) {
        SayStopped(steps[at.step], at.access, AccessCount(steps[at.step]));
      } else {
        SayStopped(step, 0, 0);
      }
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
  return step.kind == Step::Kind::kWait ? Wait(step) : MaskedWrite(step);
}

bool Runner::InRuns(const Step& step) {
  return step.kind != Step::Kind::kWait && !(step.kind == Step::Kind::kWrite && step.masked);
}

std::uint32_t Runner::AccessCount(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kRead: return step.count;
    case Step::Kind::kWrite: return static_cast<std::uint32_t>(step.values.size());
    default: return 1;
  }
}

port::PortStep Runner::PortStepOf(const Step& step, std::uint32_t index) const {
  const int bytes = port::Bytes(step.width);
  switch (step.kind) {
    case Step::Kind::kRead:
      // A replayed read that must give its logged value again stops the
      // run where it does not, as an expect does.
      if (step.logged_value) {
        return {port::PortStep::Kind::kExpect, bytes, step.port, *step.logged_value,
                port::FullMask(step.width)};
      }
      return {port::PortStep::Kind::kRead, bytes,
              static_cast<std::int32_t>(step.port + index * static_cast<std::uint32_t>(bytes))};
    case Step::Kind::kWrite:
      return {port::PortStep::Kind::kWrite, bytes, step.port, step.values[index]};
    case Step::Kind::kExpect:
      return {port::PortStep::Kind::kExpect, bytes, step.port, step.expected, step.mask};
    default: break;
  }
  return {port::PortStep::Kind::kPause, 0, 0, 0, 0, step.pause};
}

AccessRecord Runner::RecordOf(const Step& step, std::uint32_t index) const {
  switch (step.kind) {
    case Step::Kind::kRead: {
      const auto port = static_cast<std::uint16_t>(
          step.port + index * static_cast<std::uint32_t>(port::Bytes(step.width)));
      AccessRecord record = Record(AccessCommand::kRead, step.width, port, step.line);
      record.printed_as_data = true;
      return record;
    }
    case Step::Kind::kWrite: {
      AccessRecord record = Record(AccessCommand::kWrite, step.width, step.port, step.line);
      record.has_value = true;
      record.value = step.values[index];
      return record;
    }
    default: break;
  }
  AccessRecord record = Record(AccessCommand::kExpect, step.width, step.port, step.line);
  record.expected = step.expected;
  record.mask = step.mask;
  return record;
}

// A line reaches the reader before a pause, not after it; the run's first
// pause counts from the access before it.
port::StepsRun Runner::MakeRun(const std::vector<port::PortStep>& run) {
  if (run.front().kind == port::PortStep::Kind::kPause) report_.Flush();
  port::StepsRun made =
      port::RunPortSteps(driver_, run, [] { return io::Interrupted(); }, last_access_);
  if (!made.results.empty()) last_access_ = made.results.back().time;
  return made;
}

// The steps from at on, up to a step of their own (a wait, a masked write),
// as runs of at most run_length_ accesses; each run's accesses are reported
// in order, each with its own time, before the next run starts. Short
// pauses stay in the run, which keeps their time, up to what the driver
// holds in one call: so a line reaches the reader at most that long after
// its access, and before any longer pause.
ExitStatus Runner::RunAccesses(const std::vector<Step>& steps, RunPosition& at) {
  std::vector<port::PortStep> run;
  std::vector<RunPosition> made_by;  // the step and access of each of run's
  std::chrono::microseconds paused(0);
  RunPosition next = at;
  while (next.step < steps.size() && InRuns(steps[next.step]) && run.size() < run_length_) {
    const Step& step = steps[next.step];
    if (step.kind == Step::Kind::kSleep) {
      paused += step.pause;
      if (!run.empty() && paused > port::kRunTimeLimit) break;
    }
    run.push_back(PortStepOf(step, next.access));
    made_by.push_back(next);
    next = next.access + 1 < AccessCount(step) ? RunPosition{next.step, next.access + 1}
                                               : RunPosition{next.step + 1, 0};
  }
  const port::StepsRun made = MakeRun(run);
  const std::size_t done = made.end == port::StepsRun::End::kDone ? run.size() : made.stopped_at;
  for (std::size_t i = 0; i < done; ++i) {
    const Step& step = steps[made_by[i].step];
    if (step.kind == Step::Kind::kSleep) continue;
    AccessRecord record = RecordOf(step, made_by[i].access);
    if (step.kind != Step::Kind::kWrite) {
      record.value = made.results[i].value;
      record.has_value = true;
    }
    if (step.line > 0) last_line_made_ = step.line;
    report_.Access(record, true, made.results[i].time);
  }
  if (made.end == port::StepsRun::End::kDone) {
    at = next;
    return kDone;
  }
  const RunPosition stop = made_by[made.stopped_at];
  const Step& step = steps[stop.step];
  const std::uint32_t total = AccessCount(step);
  AccessRecord record = RecordOf(step, stop.access);
  switch (made.end) {
    case port::StepsRun::End::kStopped:
      interrupted_ = true;
      SayStopped(step, stop.access, total);
      return kDone;
    case port::StepsRun::End::kFailed:
      ReportFailure(record, *made.failure);
      if (CutShort()) return kDone;
      if (total > 1) report_.Message(Where(step.line), text::StoppedAt(stop.access + 1, total));
      return kAccessFailed;
    default: break;
  }
  // A mismatch: an expect's, or a replayed read's that gave another value.
  const PortStepResult& read = made.results[made.stopped_at];
  record.value = read.value;
  record.has_value = true;
  if (step.line > 0) last_line_made_ = step.line;
  if (step.kind == Step::Kind::kRead) {
    report_.Access(record, true, read.time);
    report_.Message(Where(step.line),
                    text::NotAsLogged(port::TransferName({step.width, false}), step.port,
                                      Shown(read.value, step.width),
                                      Shown(*step.logged_value, step.width)));
    return kMismatch;
  }
  record.outcome = Outcome::kMismatch;
  report_.Access(record, true, read.time);
  report_.Message(Where(step.line), Mismatch(step, read.value));
  return kMismatch;
}

// A masked write reads the port first and writes it back with the bits of
// the mask replaced: two accesses, each reported. The write depends on the
// read, so neither goes in a run.
ExitStatus Runner::MaskedWrite(const Step& step) {
  AccessRecord read = Record(AccessCommand::kRead, step.width, step.port, step.line);
  if (!Access(read)) return CutShort() ? kDone : kAccessFailed;
  report_.Access(read, true);
  if (StopRequested()) return interrupted_ ? kDone : report_.BrokenStatus();
  AccessRecord write = Record(AccessCommand::kWrite, step.width, step.port, step.line);
  write.has_value = true;
  write.value = (read.value & ~step.mask) | (step.expected & step.mask);
  if (!Access(write)) return CutShort() ? kDone : kAccessFailed;
  report_.Access(write, true);
  return kDone;
}

std::string Runner::Shown(std::uint32_t bits, TransferWidth width) const {
  return FormattedValue(bits, width, report_.format());
}

std::string Runner::Mismatch(const Step& step, std::uint32_t value) const {
  const auto shown = [&](std::uint32_t bits) { return Shown(bits, step.width); };
  return text::Mismatch(port::TransferName({step.width, false}), step.port, shown(value),
                        shown(step.expected & step.mask),
                        step.mask == port::FullMask(step.width) ? "" : shown(step.mask),
                        shown(value & step.mask), !script_.empty());
}

// A wait reads until the bits of its mask are those wanted, or its timeout.
// It polls on a rhythm of its own, from the first read: a read that came
// late is not made up for. The last read is made at or after the timeout,
// so a value that arrives just in time is seen.
ExitStatus Runner::Wait(const Step& step) {
  if (run_length_ > 1 && OneBit(step.mask)) return WaitInRuns(step);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + step.timeout;
  auto next = start;
  while (true) {
    AccessRecord record = PollRecord(step);
    if (!Access(record)) return CutShort() ? kDone : kAccessFailed;
    record.outcome = Matches(step, record.value) ? Outcome::kOk : Outcome::kMismatch;
    report_.Access(record, true);
    if (record.outcome == Outcome::kOk) return kDone;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return TimedOut(step, record.value);
    if (StopRequested()) return StoppedWaiting(step);
    next += step.pause;
    if (next > deadline) next = deadline;
    report_.Flush();
    if (next > now) Pause(std::chrono::duration_cast<std::chrono::microseconds>(next - now));
    if (next < now) next = now;
    // A request that came during the pause ends the wait before its next poll.
    if (StopRequested()) return StoppedWaiting(step);
  }
}

// A wait for one bit, with a driver that makes runs: its polls go in runs,
// each poll an expect that the bit is still the other way round, so that a
// run stops at the first poll that gives the bit wanted and reads no
// further. (A wait for several bits cannot be put so: its runs would read
// on past the value wanted.) The polls keep the wait's rhythm by the
// driver's clock, the last one at the timeout.
ExitStatus Runner::WaitInRuns(const Step& step) {
  using std::chrono::microseconds;
  const port::PortStep poll{port::PortStep::Kind::kExpect, port::Bytes(step.width), step.port,
                            ~step.expected & step.mask, step.mask};
  const microseconds every = std::max(step.pause, microseconds(1));
  microseconds polled_at(0);  // the last poll's time after the first's
  std::optional<std::chrono::system_clock::time_point> first_poll;
  bool first = true;
  while (true) {
    // One run: no more than a driver call holds, in steps and in pauses.
    std::vector<port::PortStep> run;
    microseconds paused(0);
    while (run.size() + 2 <= port::kMostStepsPerCall && (first || polled_at < step.timeout)) {
      if (!first) {
        const microseconds pause = std::min(every, step.timeout - polled_at);
        if (!run.empty() && paused + pause > port::kRunTimeLimit) break;
        run.push_back({port::PortStep::Kind::kPause, 0, 0, 0, 0, pause});
        paused += pause;
        polled_at += pause;
      }
      first = false;
      run.push_back(poll);
    }
    const port::StepsRun made = MakeRun(run);
    if (!made.results.empty()) {
      // Polls that came late (a slow port, a space another program held)
      // use up the timeout as the clock says, not as the pauses asked.
      if (!first_poll) first_poll = made.results.front().time;
      polled_at = std::max(polled_at, std::chrono::duration_cast<microseconds>(
                                          *last_access_ - *first_poll));
    }
    std::optional<std::uint32_t> last;
    for (std::size_t i = 0; i < made.results.size(); ++i) {
      if (run[i].kind == port::PortStep::Kind::kPause) continue;
      AccessRecord record = PollRecord(step);
      record.value = made.results[i].value;
      record.has_value = true;
      record.outcome = Matches(step, record.value) ? Outcome::kOk : Outcome::kMismatch;
      if (step.line > 0) last_line_made_ = step.line;
      report_.Access(record, true, made.results[i].time);
      last = record.value;
    }
    switch (made.end) {
      case port::StepsRun::End::kMismatch: return kDone;  // the bit as wanted
      case port::StepsRun::End::kStopped:
        interrupted_ = true;
        return StoppedWaiting(step);
      case port::StepsRun::End::kFailed: {
        AccessRecord record = PollRecord(step);
        ReportFailure(record, *made.failure);
        return CutShort() ? kDone : kAccessFailed;
      }
      case port::StepsRun::End::kDone: break;
    }
    if (polled_at >= step.timeout && last) return TimedOut(step, *last);
    if (StopRequested()) return StoppedWaiting(step);
  }
}

bool Runner::OneBit(std::uint32_t mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

bool Runner::Matches(const Step& step, std::uint32_t value) {
  return (value & step.mask) == (step.expected & step.mask);
}

ExitStatus Runner::TimedOut(const Step& step, std::uint32_t last) {
  report_.Message(Where(step.line), text::WaitTimedOut(Mismatch(step, last),
                                                       text::DurationText(step.timeout)));
  return kMismatch;
}

ExitStatus Runner::StoppedWaiting(const Step& step) {
  if (interrupted_) SayStopped(step, 0, 0);
  return interrupted_ ? kDone : report_.BrokenStatus();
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
