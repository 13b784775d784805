// The smallest Qt Widgets program: Qt's own "Hello world!" button. It is the
// yardstick for Brimo's start-up time and memory, as it shows text as every
// real window does: the first text costs the font machinery.
#include <QApplication>
#include <QPushButton>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QPushButton window(QStringLiteral("Hello world!"));
  window.show();
  return QApplication::exec();
}
