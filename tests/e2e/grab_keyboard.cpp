// Holds the keyboard for a while, as a window manager may while it moves the
// focus to a new window: every key event goes to this client meanwhile, and
// no other client sees it. Says "grabbed" on standard output once it holds
// the keyboard.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: grab_keyboard <milliseconds>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "grab_keyboard: cannot open the display\n");
    return 1;
  }
  const int grabbed = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                    GrabModeAsync, CurrentTime);
  if (grabbed != GrabSuccess) {
    std::fprintf(stderr, "grab_keyboard: the server refused the grab (%d)\n", grabbed);
    return 1;
  }
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[1])));
  XUngrabKeyboard(display, CurrentTime);
  XCloseDisplay(display);
  return 0;
}
