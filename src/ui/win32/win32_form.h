// The Win32 front end of a window: native controls built from a FormSpec,
// the FormView that handlers work through, and the routing of the user's
// events to the window's handlers. It holds no behaviour of its own.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/form.h"

namespace brimo::ui {

class Win32Form final : public FormView, public BusyWindow {
 public:
  Win32Form(const FormSpec& form, FormHandlers& handlers);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  // Runs the Load handler, then shows the window as the program's main
  // window: closing it ends the program.
  void Show();
  std::string Text(int control) const override;
  void SetText(int control, std::string_view text) override;
  bool IsSelected(int control) const override;
  void Select(int control) override;
  TwipsSize ScreenSize() const override;
  TwipsSize OuterSize() const override;
  void MoveTo(float left, float top) override;
  void ShowFailure(std::string_view message) override;
  void ShowModal(const FormSpec& form, FormHandlers& handlers) override;
  void Close() override;
  void EndProgram() override;
  void RunLongCall(const std::function<void()>& call) override;

 private:
  void Wake() override;
  void WhileBusy(const std::function<bool()>& ended) override;
  // Runs the Load handler, then shows the window modally: every other window
  // of the program is disabled until it closes. Returns once it has closed.
  void ShowModalAndWait();
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Command(int id, int notification);
  HWND Build(const ControlSpec& control, int id);
  void FocusFirstControl();
  int FocusedControl() const;
  void EnableDisabledWindows();

  const FormSpec& form_;
  FormEvents events_;
  HWND window_ = nullptr;
  std::vector<HWND> controls_;
  std::vector<HWND> disabled_;  // the windows a modal window disabled while it is open
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  bool ends_program_ = false;
  bool closed_ = false;
  bool busy_ = false;  // shows the wait cursor
};

// The program's message loop, with dialog keyboard handling (Tab, arrow
// keys, access keys, Enter and Esc) for every window. Returns the exit code.
int RunMessageLoop();

}  // namespace brimo::ui
