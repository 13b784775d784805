// brimo-io sim reset: the simulated I/O space that the user's programs share
// started afresh, whichever driver brimo-io would bind.
#pragma once

#include <cstdio>

#include "io/exit_status.h"

namespace brimo::io {

// Says which file was started afresh, and what was wrong with the one found
// when a fresh one replaced it; kAccessFailed, with the reason, when the
// user has no shared space (no usable runtime directory).
ExitStatus StartSimulatedSpaceAfresh(std::FILE* out, std::FILE* messages);

}  // namespace brimo::io
