// How our drivers write ports and accesses in their messages. Apart from the
// failure record (driver_status.h), so that the port helper takes these
// without any per-thread state.
#pragma once

#include <cstdint>
#include <string>

namespace zkbrimo {

// "&H3F8": the notation the user types ports in.
std::string HexText(std::uint32_t value);
// "port &H3F8" or "ports &H3F8 to &H3FF".
std::string PortsText(std::uint16_t first, std::uint16_t last);
// "byte", "word", "double word"; bytes is 1, 2 or 4.
const char* AccessName(int bytes);

}  // namespace zkbrimo
