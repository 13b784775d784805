// What the Qt front end needs of the X11 window system that Qt does not ask
// for itself. Each does nothing on other platforms.
#pragma once

#include <QMargins>
#include <QtGlobal>
#include <optional>

class QWidget;

namespace brimo::ui {

// Asks an X11 window manager for the frame it will give the window, before
// the window is mapped, so that the window can be placed by its outer size
// before it is first shown. Zero margins where there is no window manager,
// it does not answer, or the platform is not X11.
QMargins ExpectedFrameMargins(QWidget* window);

// Makes the X server report a held key as repeated presses with no release
// until the key is let go, and watches its key events to tell a held key's
// repeats from presses. Does nothing where that cannot be had.
void WatchHeldKeys();

// Whether the key press with this key code and time repeated a held key, as
// the X server reported it; nothing when the watch did not see it (another
// platform, or an event that did not come from the keyboard).
std::optional<bool> PressRepeatsHeldKey(quint32 code, quint64 time);

}  // namespace brimo::ui
