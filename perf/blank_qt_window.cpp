// A Qt Widgets window with nothing in it, not even text: the floor under any
// Qt program's start-up, shown beside the yardstick for comparison.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setFixedSize(245, 181);
  window.show();
  return QApplication::exec();
}
