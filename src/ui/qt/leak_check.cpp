#include "ui/qt/leak_check.h"

#include <QCoreApplication>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace brimo::ui {

void CheckLeaksAsQtEnds() {
#if defined(__SANITIZE_ADDRESS__)
  // Routines run as QCoreApplication ends; the check at exit is then skipped.
  qAddPostRoutine([] { __lsan_do_leak_check(); });
#endif
}

}  // namespace brimo::ui
