// What the Qt front end needs of the X11 window system that Qt does not ask
// for itself, with what it does on other platforms.
#pragma once

#include <QMargins>

class QKeyEvent;
class QWidget;

namespace brimo::ui {

// Asks an X11 window manager for the frame it will give the window, before
// the window is mapped, so that the window can be placed by its outer size
// before it is first shown. Zero margins where there is no window manager,
// it does not answer, or the platform is not X11.
QMargins ExpectedFrameMargins(QWidget* window);

// Starts telling a held key's repeats from presses (PressRepeats). Called
// before the first key arrives.
void WatchHeldKeys();

// Whether a key press repeats a key held down rather than being a press of
// its own.
bool PressRepeats(const QKeyEvent& press);

}  // namespace brimo::ui
