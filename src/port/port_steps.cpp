#include "port/port_steps.h"

#include <algorithm>
#include <thread>

#include "port/port_transfer.h"

namespace brimo::port {
namespace {

using std::chrono::microseconds;

// Where a run stands: the next step, and for a pause what is left of it. A
// pause longer than the driver takes in one step goes in pieces.
struct Cursor {
  std::size_t step;
  microseconds left;
};

// A pause of nothing still has its result, and waits for nothing.
microseconds PauseOf(const PortStep& step) { return std::max(step.pause, microseconds(1)); }

TransferWidth WidthOf(const PortStep& step) {
  return step.bytes == 1 ? TransferWidth::kByte
         : step.bytes == 2 ? TransferWidth::kWord
                           : TransferWidth::kDword;
}

bool Matches(const PortStep& step, std::uint32_t value) {
  return (value & step.mask) == (step.value & step.mask);
}

class Run {
 public:
  Run(PortDriver& driver, const std::vector<PortStep>& steps,
      const std::function<bool()>& stop_requested,
      std::optional<std::chrono::system_clock::time_point> previous)
      : driver_(driver), steps_(steps), stop_requested_(stop_requested), previous_(previous) {
    made_.results.reserve(steps.size());
    at_ = Start(0);
  }

  StepsRun Make() {
    bool batches = true;
    while (at_.step < steps_.size()) {
      if (stop_requested_()) return Stop(StepsRun::End::kStopped);
      TakeOffTimePassed();
      std::optional<DriverRun> run;
      if (batches) {
        try {
          run = driver_.RunSteps(NextCall());
        } catch (const DriverError& e) {
          made_.failure = e;
          return Stop(StepsRun::End::kFailed);
        }
        batches = run.has_value();
      }
      if (!run) run = MakeOne(Piece(at_));
      if (auto end = Take(*run)) return Stop(*end);
    }
    made_.end = StepsRun::End::kDone;
    made_.stopped_at = steps_.size();
    return std::move(made_);
  }

 private:
  Cursor Start(std::size_t step) const {
    return {step, step < steps_.size() && steps_[step].kind == PortStep::Kind::kPause
                      ? PauseOf(steps_[step])
                      : microseconds(0)};
  }

  PortStep Piece(const Cursor& at) const {
    PortStep piece = steps_[at.step];
    if (piece.kind == PortStep::Kind::kPause) piece.pause = std::min(at.left, kLongestPausePerCall);
    return piece;
  }

  // A pause that starts a call counts from the previous step's time, not
  // from the call: what passed since then, a round trip or the caller's own
  // work between two runs, is taken off what is left of the whole pause,
  // not off its next piece alone.
  void TakeOffTimePassed() {
    if (steps_[at_.step].kind != PortStep::Kind::kPause || !previous_) return;
    const auto passed = std::chrono::duration_cast<microseconds>(
        std::chrono::system_clock::now() - *previous_);
    at_.left = std::clamp(at_.left - passed, microseconds(1), at_.left);
  }

  // Whether the piece at is the last of its step, which gives the step's
  // result.
  static bool LastPiece(const Cursor& at) { return at.left <= kLongestPausePerCall; }

  Cursor Next(const Cursor& at) const {
    if (!LastPiece(at)) return {at.step, at.left - kLongestPausePerCall};
    return Start(at.step + 1);
  }

  // The steps the driver may make in one call: no more than it takes, and
  // no more pauses than its time limit holds, beyond which it would stop
  // anyway and the rest would have crossed to it in vain.
  std::vector<PortStep> NextCall() const {
    std::vector<PortStep> call;
    microseconds paused(0);
    for (Cursor at = at_; at.step < steps_.size() && call.size() < kMostStepsPerCall;
         at = Next(at)) {
      const PortStep piece = Piece(at);
      if (piece.kind == PortStep::Kind::kPause) {
        paused += piece.pause;
        if (paused > kRunTimeLimit && !call.empty()) break;
      }
      call.push_back(piece);
    }
    return call;
  }

  // One piece through the six functions, as the driver's run function
  // would make it.
  DriverRun MakeOne(const PortStep& step) {
    if (step.kind == PortStep::Kind::kPause) {
      std::this_thread::sleep_for(step.pause);
      return {DriverRun::End::kDone, 1, {{0, std::chrono::system_clock::now()}}, std::nullopt};
    }
    const auto time = std::chrono::system_clock::now();
    try {
      if (step.kind == PortStep::Kind::kWrite) {
        WriteBits(driver_, step.port, WidthOf(step), step.value);
        return {DriverRun::End::kDone, 1, {{0, time}}, std::nullopt};
      }
      const auto value = static_cast<std::uint32_t>(ReadValue(driver_, step.port, WidthOf(step)));
      const bool matches = step.kind != PortStep::Kind::kExpect || Matches(step, value);
      return {matches ? DriverRun::End::kDone : DriverRun::End::kMismatch, matches ? 1u : 0u,
              {{value, time}}, std::nullopt};
    } catch (const DriverError& e) {
      return {DriverRun::End::kFailed, 0, {}, e};
    }
  }

  // Takes what one call made; how the whole run ends, when this call ended
  // it.
  std::optional<StepsRun::End> Take(DriverRun& run) {
    if (!run.results.empty()) previous_ = run.results.back().time;
    for (std::size_t i = 0; i < run.results.size(); ++i) {
      if (LastPiece(at_)) made_.results.push_back(run.results[i]);
      if (i < run.completed) at_ = Next(at_);  // not past a mismatching expect
    }
    switch (run.end) {
      case DriverRun::End::kDone:
      case DriverRun::End::kTimeUp: return std::nullopt;
      case DriverRun::End::kMismatch: return StepsRun::End::kMismatch;
      case DriverRun::End::kFailed:
        made_.failure = std::move(run.failure);
        return StepsRun::End::kFailed;
    }
    return std::nullopt;
  }

  StepsRun Stop(StepsRun::End end) {
    made_.end = end;
    made_.stopped_at = at_.step;
    return std::move(made_);
  }

  PortDriver& driver_;
  const std::vector<PortStep>& steps_;
  const std::function<bool()>& stop_requested_;
  Cursor at_{};
  // The time of the last step made (an access, or a pause's end).
  std::optional<std::chrono::system_clock::time_point> previous_;
  StepsRun made_{StepsRun::End::kDone, 0, {}, std::nullopt};
};

}  // namespace

StepsRun RunPortSteps(PortDriver& driver, const std::vector<PortStep>& steps,
                      const std::function<bool()>& stop_requested,
                      std::optional<std::chrono::system_clock::time_point> previous) {
  return Run(driver, steps, stop_requested, previous).Make();
}

}  // namespace brimo::port
