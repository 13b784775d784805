/*
 * Starts the user's shared simulated I/O space afresh. A failed reset is told on messages and
 * gives kAccessFailed; otherwise any notice goes to messages, where it started goes to out, and
 * the result is kDone.
 */
#include "io/sim_command.h"

#include "io/io_text.h"
#include "io_space.h"

namespace brimo::io {

ExitStatus StartSimulatedSpaceAfresh(std::FILE* out, std::FILE* messages) {
  const zkbrimo::simulated::UserSpaceReset reset = zkbrimo::simulated::ResetUserSpace();
  if (!reset.reset) {
    std::fprintf(messages, "brimo-io: %s\n", text::NoSharedSpace(reset.where).c_str());
    return kAccessFailed;
  }
  if (!reset.notice.empty()) {
    std::fprintf(messages, "brimo-io: %s\n", text::SpaceNotice(reset.notice).c_str());
  }
  std::fprintf(out, "%s\n", text::SpaceStartedAfresh(reset.where).c_str());
  return kDone;
}

}  // namespace brimo::io
