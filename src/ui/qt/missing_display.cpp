#include "ui/qt/missing_display.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brimo::ui {
namespace {

constexpr const char* kNoDisplay =
    "%s: no display was found to show the window on (%s).\n"
    "Run %s in a desktop session, or set DISPLAY to an X server that you may use\n"
    "(as DISPLAY=:0) or WAYLAND_DISPLAY to a Wayland compositor's socket; over ssh,\n"
    "connect with ssh -X, so that the window opens on your own screen.\n";

// "DISPLAY is \":5\"" or "WAYLAND_DISPLAY is not set".
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::string(name) + " is not set";
  return std::string(name) + " is \"" + value + "\"";
}

// Where Qt looked for a display.
std::string DisplaySettings() {
  std::string settings = Setting("DISPLAY") + ", " + Setting("WAYLAND_DISPLAY");
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) settings += ", " + Setting("QT_QPA_PLATFORM");
  return settings;
}

const char* program = "";
QtMessageHandler qt_messages = nullptr;

// Qt reports the display it cannot reach as a fatal message while the
// QApplication is made; it would abort right after.
void ExitWithoutDisplay(QtMsgType type, const QMessageLogContext& context,
                        const QString& message) {
  if (type != QtFatalMsg) {
    if (qt_messages != nullptr) return qt_messages(type, context, message);
    const QString line = qFormatLogMessage(type, context, message) + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    return;
  }
  std::fprintf(stderr, kNoDisplay, program, DisplaySettings().c_str(), program);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

QtMessageHandler ExplainMissingDisplay(const char* program_name) {
  program = program_name;
  qt_messages = qInstallMessageHandler(ExitWithoutDisplay);
  return qt_messages;
}

}  // namespace brimo::ui
