// brimo-bench: shows the simulated I/O space that every Brimo program of the
// user shares, live: the parallel port's lamps, the POST code, a terminal on
// the UART, the clock, the register bank and the latest accesses.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "bench_texts.h"
#include "bench_window.h"
#include "brimo_version.h"
#include "io_space.h"
#include "ui/qt/leak_check.h"
#include "ui/qt/missing_display.h"

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::fputs(brimo::bench::text::kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
      std::printf("brimo-bench %s\n", brimo::kVersionText);
      return 0;
    }
    std::fprintf(stderr, "brimo-bench: this option or argument is not taken: %s\n%s", argument,
                 brimo::bench::text::kUsage);
    return 1;
  }
  const QtMessageHandler qt_messages = brimo::ui::ExplainMissingDisplay("brimo-bench");
  QApplication application(argc, argv);
  qInstallMessageHandler(qt_messages);
  brimo::ui::CheckLeaksAsQtEnds();
  QApplication::setApplicationName(QString::fromUtf8(brimo::bench::text::kTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(brimo::kVersionText));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(brimo::kBenchApplicationId));
  brimo::bench::BenchWindow window(zkbrimo::simulated::IoSpace::OpenUserSpace());
  window.show();
  return QApplication::exec();
}
