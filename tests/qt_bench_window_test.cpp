// The bench window as a screen reader meets it: every panel has a name, and
// its description says every register and every bit, kept up to date as
// the machine changes. What Qt gives here is what its AT-SPI bridge gives.
#include <QAccessible>
#include <QtTest>

#include <memory>
#include <vector>

#include "bench_window.h"
#include "io_space.h"

namespace {

struct Spoken {
  QString name, description;
};

void Collect(QAccessibleInterface* node, std::vector<Spoken>& all) {
  if (node == nullptr) return;
  all.push_back({node->text(QAccessible::Name), node->text(QAccessible::Description)});
  for (int n = 0; n < node->childCount(); ++n) Collect(node->child(n), all);
}

// The description of the element of that name that has one (its frame
// has the name alone), or a null string.
QString DescriptionOf(QWidget& window, const QString& name) {
  std::vector<Spoken> all;
  Collect(QAccessible::queryAccessibleInterface(&window), all);
  for (const Spoken& spoken : all) {
    if (spoken.name == name && !spoken.description.isEmpty()) return spoken.description;
  }
  return {};
}

}  // namespace

class BenchWindowQtTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryPanelAndItsBitsAreReadByAScreenReader() {
    auto owned = zkbrimo::simulated::IoSpace::OpenPrivate("a test's own machine");
    zkbrimo::simulated::IoSpace& space = *owned;
    brimo::bench::BenchWindow window(std::move(owned));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Case {
      const char* name;
      const char* says;
    };
    for (const Case& c :
         {Case{"16550A UART, COM1 at 3F8",
               "LSR, line status, at 3FD: &H60; RXERR 0 TEMT 1 THRE 1 BI 0 FE 0 PE 0 OE 0 DR 0"},
          Case{"Parallel port at 378",
               "STAT, status, at 379: &HF7; BUSY 1 ACK 1 PE 1 SEL 1 ERR 0 2 1 1 1 0 1"},
          Case{"MC146818 clock at 70, 71",
               "B, register B, at 071:0B: &H2; SET 0 PIE 0 AIE 0 UIE 0 SQWE 0 DM 0 24/12 1 DSE 0"},
          Case{"CMOS RAM, 128 bytes at 70, 71", "0B: 02"}}) {
      const QString description = DescriptionOf(window, QString::fromUtf8(c.name));
      QVERIFY2(!description.isNull(), c.name);
      QVERIFY2(description.contains(QString::fromUtf8(c.says)), qPrintable(description));
    }

    space.Write(0x3FB, 1, 0x83);
    QTRY_VERIFY(DescriptionOf(window, QStringLiteral("16550A UART, COM1 at 3F8"))
                    .contains(QStringLiteral("LCR, line control, at 3FB: &H83; DLAB 1 BREAK 0")));
  }
};

QTEST_MAIN(BenchWindowQtTest)
#include "qt_bench_window_test.moc"
