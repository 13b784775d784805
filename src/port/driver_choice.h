// Which port driver library a program binds. A driver the user names
// ("simulated", "hardware" or a library file, by an option or by the
// BRIMO_DRIVER environment variable) is that driver or an error naming
// where it was looked for: never another. Without a name, the platform's
// library search decides, as LD_LIBRARY_PATH steers it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimo::port {

inline constexpr std::string_view kDriverVariable = "BRIMO_DRIVER";
inline constexpr std::string_view kSimulatedDriverName = "simulated";
inline constexpr std::string_view kHardwareDriverName = "hardware";

// A driver named in a way that names none: an empty name, or the hardware
// driver where this build has none.
class DriverChoiceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The library file to bind. named: the program's own option, which comes
// before the environment's choice.
std::string ChosenDriverLibrary(const std::optional<std::string>& named);

// Where the simulated PC's driver is, for messages about a driver that was
// not found: "the simulated PC's driver is ...: choose it with ...".
std::string SimulatedDriverHint();

}  // namespace brimo::port
