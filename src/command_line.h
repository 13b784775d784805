// The command line: brimo takes --help and --version and nothing else. Qt's
// own settings reach it through Qt's environment variables instead.
#pragma once

#include <QtGlobal>
#include <optional>

namespace brimo {

// Reads the command line with a QCoreApplication of its own, which needs no
// display, and prints the usage or the version when asked for, or what was
// not taken and the usage on standard error. Gives the status to exit with
// at once, or nothing when the program is to run. The QCoreApplication is
// gone again on return, so that the caller can make its QApplication.
std::optional<int> HandleCommandLine(int& argc, char** argv);

// Qt aborts, with advice to reinstall the program, when it finds no display
// to show a window on. From this call on, that failure ends the program with
// status 1 and a message on standard error that says how to get a display;
// Qt's other messages go where they went. Gives the message handler to put
// back once the QApplication is made.
QtMessageHandler ExplainMissingDisplay();

}  // namespace brimo
