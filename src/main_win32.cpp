// Brimo for Windows: reads and writes the I/O ports of an x86 PC, one access
// per click, through zkbrimo.dll bound at run time.
#include <windows.h>

#include "port/port_driver.h"
#include "ui/main_window.h"
#include "ui/win32/win32_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library of this process is ever looked for in the current directory.
  SetDllDirectoryW(L"");

  brimo::port::LibraryPortDriver driver;
  brimo::ui::MainWindow handlers(driver);
  brimo::ui::Win32Form window(brimo::ui::form_main::kSpec, handlers);
  window.Show();
  return brimo::ui::RunMessageLoop();
}
