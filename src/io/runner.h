// Carries out checked steps and watches through a port driver, one driver
// call per access, and reports each access.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/command_line.h"
#include "io/exit_status.h"
#include "io/output.h"
#include "io/steps.h"
#include "port/port_driver.h"
#include "port/port_steps.h"

namespace brimo::io {

class Runner {
 public:
  Runner(port::PortDriver& driver, Report& report) : driver_(driver), report_(report) {}

  // The steps in order, until one fails, an expect or a wait does not
  // match, output cannot be written or a request to stop comes. script:
  // the script's name for messages, empty for the command line. A read
  // with a logged value (a log replayed to verify) must give it again.
  ExitStatus Run(const std::vector<Step>& steps, std::string_view script);
  // Reads until the count is reached or a request to stop comes, which
  // ends it as done.
  ExitStatus Watch(const io::Watch& watch);

  // Whether Run stopped for a request to stop.
  bool Interrupted() const { return interrupted_; }

 private:
  // Where a run is: the step, and which of its accesses.
  struct RunPosition {
    std::size_t step;
    std::uint32_t access;
  };

  // One driver call, for the record; a read's value goes into it. A
  // failure is recorded and told, and gives false.
  bool Access(AccessRecord& record);
  void ReportFailure(AccessRecord& record, const port::DriverError& e);
  // Reads, writes, expects and sleeps go in runs; waits and masked writes
  // are made access by access.
  static bool InRuns(const Step& step);
  static std::uint32_t AccessCount(const Step& step);
  port::PortStep PortStepOf(const Step& step, std::uint32_t access) const;
  AccessRecord RecordOf(const Step& step, std::uint32_t access) const;
  // One run through the driver, kept in step with the output and with the
  // time of the last access.
  port::StepsRun MakeRun(const std::vector<port::PortStep>& run);
  ExitStatus RunAccesses(const std::vector<Step>& steps, RunPosition& at);
  ExitStatus RunStep(const Step& step);
  ExitStatus MaskedWrite(const Step& step);
  ExitStatus Wait(const Step& step);
  ExitStatus WaitInRuns(const Step& step);
  static bool OneBit(std::uint32_t mask);
  // Whether the bits of the step's mask in value are those it expects.
  static bool Matches(const Step& step, std::uint32_t value);
  // A wait's end when its timeout ran out, last the value it read last.
  ExitStatus TimedOut(const Step& step, std::uint32_t last);
  // A wait's end when a request to stop came, or output broke.
  ExitStatus StoppedWaiting(const Step& step);
  // A value as the user asked values to be printed.
  std::string Shown(std::uint32_t bits, TransferWidth width) const;
  // The message about a read whose bits under the mask are not those
  // expected.
  std::string Mismatch(const Step& step, std::uint32_t value) const;
  // "script.txt:7: " for a message about a script's line; empty for the
  // command line.
  std::string Where(int line) const;
  // Whether a request to stop came: an access that failed then was cut short.
  bool CutShort();
  // Whether a request to stop came or output broke: then no further access
  // is made.
  bool StopRequested();
  // Says where a request to stop ended the run. made, total: the accesses
  // of the step under way (total 0: a step of one access or a wait).
  void SayStopped(const Step& step, std::size_t made, std::size_t total);

  port::PortDriver& driver_;
  Report& report_;
  std::string script_;
  bool interrupted_ = false;
  bool stop_said_ = false;
  std::size_t run_length_ = 1;  // the most accesses a run takes
  int last_line_made_ = 0;  // the last script line whose access was made
  // When the last access was made, from which a pause that starts the
  // next run counts.
  std::optional<std::chrono::system_clock::time_point> last_access_;
};

}  // namespace brimo::io
