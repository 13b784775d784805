// Brimo: reads and writes the I/O ports of an x86 PC, one access per click,
// through the port driver library bound at run time.
#include <QApplication>
#include <optional>

#include "brimo_version.h"
#include "command_line.h"
#include "port/port_driver.h"
#include "ui/main_window.h"
#include "ui/qt/leak_check.h"
#include "ui/qt/missing_display.h"
#include "ui/qt/qt_form.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = brimo::HandleCommandLine(argc, argv)) {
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

  brimo::port::LibraryPortDriver driver;
  brimo::ui::MainWindow handlers(driver);
  brimo::ui::QtForm window(brimo::ui::form_main::kSpec, handlers);
  window.Show();
  return QApplication::exec();
}
