// When a sanitized build looks for leaks.
#pragma once

namespace brimo::ui {

// In a build with LeakSanitizer, the leak check runs as the application
// object ends, once the program's own objects are gone, instead of at the
// process's exit: by then Qt is ending its D-Bus thread while its global
// objects are destroyed, and the check at exit found that thread's objects
// half torn down. Called once the QApplication is made. Does nothing in
// other builds.
void CheckLeaksAsQtEnds();

}  // namespace brimo::ui
