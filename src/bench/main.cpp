// brimo-bench: shows the simulated I/O space that every Brimo program of the
// user shares, live: the parallel port's lamps, the POST code, a terminal on
// the UART, the clock, the register bank and the latest accesses.
#include <QApplication>
#include <QScreen>

#include <optional>

#include "bench_texts.h"
#include "bench_window.h"
#include "brimo_version.h"
#include "io_space.h"
#include "ui/qt/command_line.h"
#include "ui/qt/leak_check.h"
#include "ui/qt/missing_display.h"

int main(int argc, char* argv[]) {
  const brimo::ui::ProgramCommandLine command_line{"brimo-bench", brimo::kVersionText,
                                                   brimo::bench::text::kDescription, true};
  if (const std::optional<int> status = brimo::ui::HandleCommandLine(argc, argv, command_line)) {
    return *status;
  }
  const QtMessageHandler qt_messages = brimo::ui::ExplainMissingDisplay("brimo-bench");
  QApplication application(argc, argv);
  qInstallMessageHandler(qt_messages);
  brimo::ui::CheckLeaksAsQtEnds();
  QApplication::setApplicationName(QString::fromUtf8(brimo::bench::text::kTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(brimo::kVersionText));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(brimo::kBenchApplicationId));
  brimo::bench::BenchWindow window(zkbrimo::simulated::IoSpace::OpenUserSpace());
  // Room for the register panels and the access list at once, where the
  // screen has it; the window may still be made as small as its minimum.
  window.resize(QSize(1000, 720)
                    .boundedTo(window.screen()->availableSize())
                    .expandedTo(window.minimumSizeHint()));
  window.show();
  return QApplication::exec();
}
