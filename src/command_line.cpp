/*
 * Parses brimo's arguments with a short-lived QCoreApplication, which takes -h/--help and
 * -v/--version and refuses any other option or word. It prints the usage, the version or an error,
 * and gives the exit status, or nothing when the window is to open.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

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
// Writes the text in the local 8-bit encoding, adding no newline.
void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

std::optional<int> HandleCommandLine(int& argc, char** argv) {
  // QCoreApplication::arguments, read below, gives the arguments this object was made with.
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
    // "brimo foo" prints "brimo: Unexpected argument 'foo': brimo takes none." and then the whole
    // help text on standard error.
    error = QString::fromLatin1(kUnexpectedArgument).arg(parser.positionalArguments().first());
  }
  if (!error.isEmpty()) {
    Print(stderr, QStringLiteral("%1: %2\n\n%3")
                      .arg(QString::fromLatin1(kProgramName), error, parser.helpText()));
    return EXIT_FAILURE;
  }
  // Help is checked first, so "-h -v" prints only the usage.
  if (parser.isSet(help)) {
    Print(stdout, parser.helpText());
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", kProgramName, kVersionText);
    return EXIT_SUCCESS;
  }
  // With no error and neither flag set, the caller goes on to open the window.
  return std::nullopt;
}

}  // namespace brimo
