// One port access through the port helper: the driver's request over the
// socket pair to the helper process and its answer back, with the helper's
// port instruction replaced by the stand-in (this machine has no port I/O).
// Beside it, what the helper does per request without the round trip, to
// set against the direct path's driver call in port_bench; and a run of
// accesses in one batch, whose cost per access is set against the stand-in
// instruction itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "drivers/stand_in_ports.h"
#include "port_helper.h"
#include "port_helper_session.h"

namespace {

using zkbrimo::Direction;
using zkbrimo::PortRequest;

constexpr PortRequest kByteRead{Direction::kRead, 1, 0x300, 0};

void HelperRoundTrip(benchmark::State& state) {
  zkbrimo::PortHelperSession session(STAND_IN_PORT_HELPER, "brimo");
  if (!session.Transfer(kByteRead)) {
    state.SkipWithError("the stand-in port helper did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(session.Transfer(kByteRead));
}
BENCHMARK(HelperRoundTrip);

// An access a millisecond after the last one, when the helper has gone to
// sleep: a click in the window, rather than a run of accesses.
void HelperRoundTripAfterIdle(benchmark::State& state) {
  zkbrimo::PortHelperSession session(STAND_IN_PORT_HELPER, "brimo");
  if (!session.Transfer(kByteRead)) {
    state.SkipWithError("the stand-in port helper did not start");
    return;
  }
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(session.Transfer(kByteRead));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(HelperRoundTripAfterIdle)->UseManualTime()->Iterations(300);

void HelperWorkPerRequest(benchmark::State& state) {
  StandInPorts ports;
  const zkbrimo::PortPolicy policy = zkbrimo::PortPolicy::EveryPort();
  const zkbrimo::RequestMessage request = zkbrimo::EncodeRequest(kByteRead);
  for (auto _ : state) {
    const auto decoded = zkbrimo::DecodeRequest(request.data(), request.size());
    auto answer = zkbrimo::EncodeAnswer(zkbrimo::AnswerRequest(*decoded, policy, 0, ports));
    benchmark::DoNotOptimize(zkbrimo::DecodeAnswer(answer.data(), answer.size()));
  }
}
BENCHMARK(HelperWorkPerRequest);

// The most steps one batch takes, each a byte read: the time per access.
const std::vector<zkbrimo::Step> kLongestReadBatch(zkbrimo::kMostSteps,
                                                   {zkbrimo::StepKind::kRead, 1, 0x300, 0, 0});

void PerAccess(benchmark::State& state) {
  state.counters["per_access"] =
      benchmark::Counter(static_cast<double>(kLongestReadBatch.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void HelperBatchedRead(benchmark::State& state) {
  zkbrimo::PortHelperSession session(STAND_IN_PORT_HELPER, "brimo");
  if (!session.TransferBatch(kLongestReadBatch)) {
    state.SkipWithError("the stand-in port helper did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(session.TransferBatch(kLongestReadBatch));
  PerAccess(state);
}
BENCHMARK(HelperBatchedRead)->UseRealTime();

// The access itself: the stand-in instruction that the batch makes.
void StandInInstruction(benchmark::State& state) {
  StandInPorts ports;
  for (auto _ : state) benchmark::DoNotOptimize(ports.In(0x300, 1));
}
BENCHMARK(StandInInstruction);

}  // namespace

BENCHMARK_MAIN();
