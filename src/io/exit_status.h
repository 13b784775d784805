// What brimo-io's exit status says.
#pragma once

namespace brimo::io {

enum ExitStatus : int {
  kDone = 0,
  kAccessFailed = 1,  // an access failed or was refused; or output could not be written;
                      // or there was no shared simulated I/O space to reset
  kInputError = 2,    // a usage, number or script error: no access was made
  kMismatch = 3,      // an expect did not match
};

}  // namespace brimo::io
