// Brimo for Windows: reads and writes the I/O ports of an x86 PC, one access
// per click, through zkbrimo.dll bound at run time.
#include <windows.h>

#include <string>

#include "port/driver_choice.h"
#include "port/port_driver.h"
#include "port/windows_text.h"
#include "ui/main_window.h"
#include "ui/win32/win32_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library of this process is ever looked for in the current directory.
  SetDllDirectoryW(L"");

  // BRIMO_DRIVER names the driver, as for brimo-io: that one or none.
  std::string library;
  try {
    library = brimo::port::ChosenDriverLibrary(std::nullopt);
  } catch (const brimo::port::DriverChoiceError& e) {
    MessageBoxW(nullptr, brimo::Utf16(e.what()).c_str(), L"Brimo", MB_OK | MB_ICONERROR);
    return 2;
  }
  brimo::port::LibraryPortDriver driver(library);
  brimo::ui::MainWindow handlers(driver);
  brimo::ui::Win32Form window(brimo::ui::form_main::kSpec, handlers);
  window.Show();
  return brimo::ui::RunMessageLoop();
}
