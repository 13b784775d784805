// The command line of Brimo's windowed programs: --help and --version, read
// as brimo-io reads its own, with a usage error ending the program with
// status 2 and a one-line hint to --help.
#pragma once

#include <optional>

namespace brimo::ui {

struct ProgramCommandLine {
  const char* name;         // "brimo-bench"
  const char* version;      // "1.00.0005"
  const char* description;  // the lines under the usage line in --help
  // Whether Qt's own options (-platform NAME, -style NAME, -reverse, ...) are
  // taken and left for the QApplication; a program that takes none has its
  // Qt settings from Qt's environment variables only.
  bool takes_qt_options;
};

// Usage errors: as brimo-io's.
inline constexpr int kUsageError = 2;

// Reads the command line with a QCoreApplication of its own, which needs no
// display, and prints the usage or the version when asked for, or what was
// not taken and a hint to --help on standard error. Gives the status to exit
// with at once, or nothing when the program is to run. The QCoreApplication
// is gone again on return, so that the caller can make its QApplication.
std::optional<int> HandleCommandLine(int& argc, char** argv, const ProgramCommandLine& program);

}  // namespace brimo::ui
