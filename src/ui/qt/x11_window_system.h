// What the Qt front end needs of the X11 window system that Qt does not ask
// for itself. Each does nothing on other platforms.
#pragma once

#include <QMargins>

class QWidget;

namespace brimo::ui {

// Asks an X11 window manager for the frame it will give the window, before
// the window is mapped, so that the window can be placed by its outer size
// before it is first shown. Zero margins where there is no window manager,
// it does not answer, or the platform is not X11.
QMargins ExpectedFrameMargins(QWidget* window);

// Makes the X server report a held key as repeated presses with no release
// until the key is let go, so that a held key can be told from a series of
// presses. False where it does not.
bool ReportHeldKeysAsRepeats();

}  // namespace brimo::ui
