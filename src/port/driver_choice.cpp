#include "port/driver_choice.h"

#include "port/port_driver.h"
#include "port/shared_library.h"

namespace brimo::port {
namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The build tree that holds the program, which has CMake's cache at its
// top, a few directories up: empty for an installed program. Found at run
// time, so that no build's own path is compiled into what it builds.
std::string BuildTree(const std::string& program) {
  constexpr int kDeepestProgram = 3;  // build/src/io/brimo-io
  std::string directory = program;
  for (int up = 0; up < kDeepestProgram; ++up) {
    const std::size_t slash = directory.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0) return "";
    directory.resize(slash);
    if (FileExists(directory + kSeparator + "CMakeCache.txt")) return directory;
  }
  return "";
}

// A program run from the build tree binds the drivers built beside it; an
// installed one, the installed drivers.
std::string DriverDirectory(std::string_view name) {
  const std::string program = RunningProgramPath();
  if (const std::string build = BuildTree(program); !build.empty()) {
    return build + kSeparator + "drivers" + kSeparator + std::string(name);
  }
#if defined(_WIN32)
  // The simulated driver is the one beside the program.
  if (name == kSimulatedDriverName) return program.substr(0, program.find_last_of("\\/"));
  throw DriverChoiceError("The hardware driver was asked for, but the Windows build has none: "
                          "choose simulated or a driver library's file.");
#else
  return name == kSimulatedDriverName ? BRIMO_DRIVER_DIR "/simulated" : BRIMO_DRIVER_DIR;
#endif
}

}  // namespace

std::string ChosenDriverLibrary(const std::optional<std::string>& named) {
  std::optional<std::string> choice = named;
  if (!choice) choice = EnvironmentValue(std::string(kDriverVariable));
  if (!choice) return kPortDriverLibrary;
  if (choice->empty()) {
    throw DriverChoiceError(std::string(named ? "--driver" : kDriverVariable) +
                            " names no driver: give simulated, hardware or a driver "
                            "library's file.");
  }
  if (*choice == kSimulatedDriverName || *choice == kHardwareDriverName) {
    return DriverDirectory(*choice) + kSeparator + kPortDriverLibrary;
  }
  // A file by its path, never through the library search, and never a
  // word taken for a file in the current directory.
  if (choice->find_first_of("/\\") == std::string::npos) {
    throw DriverChoiceError(std::string(named ? "--driver" : kDriverVariable) + " names \"" +
                            *choice +
                            "\", which is no driver: give simulated, hardware or a driver "
                            "library's path with a /, as in ./libzkbrimo.so.");
  }
  return *choice;
}

std::string SimulatedDriverHint() {
  std::string where;
  try {
    where = DriverDirectory(kSimulatedDriverName);
  } catch (const DriverChoiceError&) {
    return "";
  }
  return "the simulated PC's driver is in " + where + ": choose it with " +
         std::string(kDriverVariable) + "=simulated or brimo-io --driver simulated";
}

}  // namespace brimo::port
