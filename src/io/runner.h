// Carries out checked steps and watches through a port driver, one driver
// call per access, and reports each access.
#pragma once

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

namespace brimo::io {

class Runner {
 public:
  Runner(port::PortDriver& driver, Report& report) : driver_(driver), report_(report) {}

  // The steps in order, until one fails, an expect does not match, output
  // cannot be written or Ctrl+C is pressed. script: the script's name for
  // messages, empty for the command line.
  ExitStatus Run(const std::vector<Step>& steps, std::string_view script);
  // Reads until the count is reached or Ctrl+C is pressed, which ends it
  // as done.
  ExitStatus Watch(const io::Watch& watch);

  // Whether Run stopped for Ctrl+C.
  bool Interrupted() const { return interrupted_; }

 private:
  // One driver call, for the record; a read's value goes into it. A
  // failure is recorded and told, and gives false.
  bool Access(AccessRecord& record);
  ExitStatus RunStep(const Step& step);
  ExitStatus Expect(const Step& step);
  // "script.txt:7: " for a message about a script's line; empty for the
  // command line.
  std::string Where(int line) const;
  // Whether Ctrl+C was pressed: an access that failed then was cut short.
  bool CutShort();
  // Whether Ctrl+C was pressed or output broke: then no further access is
  // made.
  bool StopRequested();

  port::PortDriver& driver_;
  Report& report_;
  std::string script_;
  bool interrupted_ = false;
};

}  // namespace brimo::io
