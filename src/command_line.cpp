#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brimo_version.h"

namespace brimo {
namespace {

constexpr const char* kProgramName = "brimo";
constexpr const char* kDescription =
    "Reads and writes the I/O ports of an x86 PC, one port access per click, in a\n"
    "window. Qt's own settings come from its environment variables, such as\n"
    "DISPLAY and QT_QPA_PLATFORM. See brimo(1).";
constexpr const char* kHelpDescription = "Print this usage and exit.";
constexpr const char* kVersionDescription = "Print the version and exit.";
constexpr const char* kUnexpectedArgument = "Unexpected argument '%1': brimo takes none.";
constexpr const char* kNoDisplay =
    "%s: no display was found to show the window on (%s).\n"
    "Run brimo in a desktop session, or set DISPLAY to an X server that you may use\n"
    "(as DISPLAY=:0) or WAYLAND_DISPLAY to a Wayland compositor's socket; over ssh,\n"
    "connect with ssh -X, so that the window opens on your own screen.\n";

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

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

QtMessageHandler qt_messages = nullptr;

// Qt reports the display it cannot reach as a fatal message while the
// QApplication is made; it would abort right after.
void ExitWithoutDisplay(QtMsgType type, const QMessageLogContext& context,
                        const QString& message) {
  if (type != QtFatalMsg) {
    if (qt_messages != nullptr) return qt_messages(type, context, message);
    return Print(stderr, qFormatLogMessage(type, context, message) + QLatin1Char('\n'));
  }
  std::fprintf(stderr, kNoDisplay, kProgramName, DisplaySettings().c_str());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

std::optional<int> HandleCommandLine(int& argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  // "-version" is the option "version", not the letters v, e, r, s, ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QString::fromLatin1(kHelpDescription));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QString::fromLatin1(kVersionDescription));
  parser.addOption(help);
  parser.addOption(version);

  QString error;
  if (!parser.parse(QCoreApplication::arguments())) {
    error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    error = QString::fromLatin1(kUnexpectedArgument).arg(parser.positionalArguments().first());
  }
  if (!error.isEmpty()) {
    Print(stderr, QStringLiteral("%1: %2\n\n%3")
                      .arg(QString::fromLatin1(kProgramName), error, parser.helpText()));
    return EXIT_FAILURE;
  }
  if (parser.isSet(help)) {
    Print(stdout, parser.helpText());
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", kProgramName, kVersionText);
    return EXIT_SUCCESS;
  }
  return std::nullopt;
}

QtMessageHandler ExplainMissingDisplay() {
  qt_messages = qInstallMessageHandler(ExitWithoutDisplay);
  return qt_messages;
}

}  // namespace brimo
