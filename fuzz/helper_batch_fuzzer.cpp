// Any policy file and any batch to the port helper: nothing crashes; a batch
// the decoder takes is the one encoding of its steps; and running it, the
// stand-in port instructions behind the helper's seam see exactly the
// accesses of the steps made, in order, each allowed by the policy
// (computed here from the parsed ranges) and within the ports granted, with
// the run stopping exactly at the first access the policy refuses or the
// first expect that does not match. The answer survives the wire.
//
// Input: the policy text, a NUL byte, then the batch. Batches whose pauses
// add up to more than a millisecond are decoded but not run, so that the
// fuzzer spends its time on accesses rather than sleeping.
#include <cstdint>
#include <string_view>
#include <vector>

#include "helper_fuzzing.h"
#include "port_helper.h"

using namespace helper_fuzzing;

namespace {

constexpr std::uint64_t kMostPauseRun = 1000;  // microseconds

PortRequest RequestOf(const Step& step) {
  return {step.kind == StepKind::kWrite ? Direction::kWrite : Direction::kRead, step.bytes,
          static_cast<std::uint16_t>(step.port), step.value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const FuzzedPolicy fuzzed = PolicyAtHead(input);
  if (fuzzed.end_of_text >= size) return 0;
  const std::uint8_t* batch = data + fuzzed.end_of_text + 1;
  const std::size_t batch_size = size - fuzzed.end_of_text - 1;
  const auto steps = DecodeBatch(batch, batch_size);
  if (!steps) return 0;  // the helper ends here
  Require(!steps->empty() && steps->size() <= kMostSteps);
  Require(EncodeBatch(*steps) == Message(batch, batch + batch_size));
  std::uint64_t pauses = 0;
  for (const Step& step : *steps) {
    Require(!StepFault(step));
    if (step.kind == StepKind::kPause) pauses += step.value;
  }
  if (pauses > kMostPauseRun) return 0;

  std::vector<StandInInstruction> done;
  StandInPorts ports(&done);
  Require(GrantUsablePorts(fuzzed.policy, ports) == 0);
  const StepRun run = AnswerBatch(*steps, fuzzed.policy, 0, ports);
  const Message answer = EncodeBatchAnswer(run);
  const auto decoded = DecodeBatchAnswer(answer.data(), answer.size(), steps->size());
  Require(decoded && decoded->end == run.end && decoded->completed == run.completed &&
          decoded->results == run.results &&
          decoded->reason == run.reason.substr(0, kLongestReason));

  // Replays the run against the steps: each step made, then the one that
  // stopped it.
  Require(run.completed <= steps->size());
  std::size_t instruction = 0;
  for (std::size_t i = 0; i < run.completed; ++i) {
    const Step& step = (*steps)[i];
    if (step.kind == StepKind::kPause) continue;
    Require(Allowed(fuzzed.ranges, RequestOf(step)));
    Require(instruction < done.size());
    const StandInInstruction& made = done[instruction++];
    Require(made.direction == RequestOf(step).direction && made.bytes == step.bytes &&
            made.port == step.port && WithinGrants(ports, made));
    Require(step.kind != StepKind::kWrite || made.value == step.value);
    Require(run.results[i].value == (step.kind == StepKind::kWrite ? 0 : made.value));
    Require(step.kind != StepKind::kExpect || (made.value & step.mask) == step.value);
  }
  switch (run.end) {
    case RunEnd::kDone: Require(run.completed == steps->size()); break;
    case RunEnd::kRefused:
      Require(!Allowed(fuzzed.ranges, RequestOf((*steps)[run.completed])) && !run.reason.empty());
      break;
    case RunEnd::kMismatch: {
      const Step& expect = (*steps)[run.completed];
      Require(expect.kind == StepKind::kExpect && instruction < done.size());
      Require((done[instruction++].value & expect.mask) != expect.value);
      break;
    }
    case RunEnd::kTimeUp: Require(run.completed > 0); break;
    case RunEnd::kPortsRefused: Require(false); break;
  }
  Require(instruction == done.size());
  return 0;
}
