/*
 * Reads the arguments before any window exists. A temporary QCoreApplication supplies the argument
 * list, and a QCommandLineParser knows -h/--help, -v/--version and, when the program takes them,
 * Qt's own options hidden from the help. The result is an exit status for help, version or a usage
 * error, or nothing when the program should go on to make its QApplication.
 */
#include "ui/qt/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace brimo::ui {
namespace {

constexpr const char* kHelpDescription = "Print this usage and exit.";
constexpr const char* kVersionDescription = "Print the version and exit.";
// QString::arg fills %1 and %2: the argument and the program name here, and the program name in
// kHelpHint.
constexpr const char* kUnexpectedArgument = "Unexpected argument '%1': %2 takes none.";
constexpr const char* kHelpHint = "Run %1 --help for the usage.";

// The options that QGuiApplication and QApplication take out of the command
// line themselves, as Qt documents them: those that take a value, then those
// that do not.
constexpr const char* kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
    "style", "stylesheet"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

// Registers Qt's options only so that the parser accepts them. Their values are not used here; the
// QApplication reads them from the same arguments.
void AddQtOptions(QCommandLineParser& parser) {
  for (const char* name : kQtOptionsWithValue) {
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kQtFlags) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

}  // namespace

std::optional<int> HandleCommandLine(int& argc, char** argv, const ProgramCommandLine& program) {
  QCoreApplication application(argc, argv);
  const QString name = QString::fromLatin1(program.name);
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(program.description));
  // "-version" is the option "version", not the letters v, e, r, s, ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QString::fromLatin1(kHelpDescription));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QString::fromLatin1(kVersionDescription));
  parser.addOption(help);
  parser.addOption(version);
  if (program.takes_qt_options) AddQtOptions(parser);

  QString error;
  // Unlike process, parse returns on an error instead of exiting, so the message below can have
  // its own form and status.
  if (!parser.parse(QCoreApplication::arguments())) {
    error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    // Only the first positional argument is named, as in "brimo-bench: Unexpected argument 'x':
    // brimo-bench takes none.".
    error = QString::fromLatin1(kUnexpectedArgument).arg(parser.positionalArguments().first(), name);
  }
  if (!error.isEmpty()) {
    // Prints two lines, each starting with the program name: the error, then the hint to --help.
    Print(stderr, QStringLiteral("%1: %2\n%1: %3\n")
                      .arg(name, error, QString::fromLatin1(kHelpHint).arg(name)));
    return kUsageError;
  }
  // Errors are handled first, and --help wins over --version when both are given.
  if (parser.isSet(help)) {
    Print(stdout, parser.helpText());
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version)) {
    // Prints the name and the version as given.
    std::printf("%s %s\n", program.name, program.version);
    return EXIT_SUCCESS;
  }
  return std::nullopt;
}

}  // namespace brimo::ui
