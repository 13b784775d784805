// The frame that the window manager will put around a window, known before
// the window is first shown, so that it can be placed by its outer size.
#pragma once

#include <QMargins>

class QWidget;

namespace brimo::ui {

// Asks an X11 window manager for the frame it will give the window, before
// the window is mapped. Zero margins where there is no window manager, it
// does not answer, or the platform is not X11.
QMargins ExpectedFrameMargins(QWidget* window);

}  // namespace brimo::ui
