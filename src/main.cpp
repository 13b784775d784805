// Brimo: reads and writes the I/O ports of an x86 PC, one access per click,
// through the port driver library bound at run time.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "brimo_version.h"
#include "port/driver_choice.h"
#include "port/port_driver.h"
#include "ui/main_window.h"
#include "ui/qt/command_line.h"
#include "ui/qt/leak_check.h"
#include "ui/qt/missing_display.h"
#include "ui/qt/qt_form.h"

namespace {

// Qt's own settings come from its environment variables only: the program
// takes no command line beyond --help and --version.
constexpr brimo::ui::ProgramCommandLine kCommandLine{
    "brimo", brimo::kVersionText,
    "Reads and writes the I/O ports of an x86 PC, one port access per click, in a\n"
    "window. Qt's own settings come from its environment variables, such as\n"
    "DISPLAY and QT_QPA_PLATFORM. See brimo(1).",
    false};

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = brimo::ui::HandleCommandLine(argc, argv, kCommandLine)) {
    return *status;
  }
  const QtMessageHandler qt_messages = brimo::ui::ExplainMissingDisplay("brimo");
  QApplication application(argc, argv);
  qInstallMessageHandler(qt_messages);
  brimo::ui::CheckLeaksAsQtEnds();
  QApplication::setApplicationName(QStringLiteral("Brimo"));
  QApplication::setApplicationVersion(QString::fromLatin1(brimo::kVersionText));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(brimo::kApplicationId));
  brimo::ui::ApplyProgramLook();

  // BRIMO_DRIVER names the driver, as for brimo-io: that one or none.
  std::string library;
  try {
    library = brimo::port::ChosenDriverLibrary(std::nullopt);
  } catch (const brimo::port::DriverChoiceError& e) {
    std::fprintf(stderr, "brimo: %s\n", e.what());
    return 2;
  }
  brimo::port::LibraryPortDriver driver(library);
  brimo::ui::MainWindow handlers(driver);
  brimo::ui::QtForm window(brimo::ui::form_main::kSpec, handlers);
  window.Show();
  return QApplication::exec();
}
