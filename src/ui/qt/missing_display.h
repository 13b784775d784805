// What a windowed program says when it finds no display to show its window
// on, in place of Qt's abort with advice to reinstall it.
#pragma once

#include <QtGlobal>

namespace brimo::ui {

// From this call on, Qt's failure to reach a display ends the program with
// status 1 and a message on standard error, headed by the program's name,
// that says where Qt looked and how to get a display; Qt's other messages go
// where they went. Gives the message handler to put back once the
// QApplication is made.
QtMessageHandler ExplainMissingDisplay(const char* program_name);

}  // namespace brimo::ui
