// The Qt front end of a window: real widgets built from a FormSpec, the
// FormView that handlers work through, and the routing of the user's events
// to the window's handlers. It holds no behaviour of its own.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMargins>
#include <QObject>

#include "ui/form.h"

class QAbstractEventDispatcher;
class QEvent;
class QWidget;

namespace brimo::ui {

// A main window ends the program when it closes; a modal window is a dialog
// that blocks the others while it is open.
enum class WindowRole { kMain, kModal };

class QtForm final : public FormView, public BusyWindow {
 public:
  QtForm(const FormSpec& form, FormHandlers& handlers, WindowRole role = WindowRole::kMain);
  ~QtForm() override;
  QtForm(const QtForm&) = delete;
  QtForm& operator=(const QtForm&) = delete;

  // Runs the Load handler, then shows the window.
  void Show();
  QWidget* window() const { return window_.get(); }
  QWidget* control(int id) const { return controls_[id]; }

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
  // Handles Alt and a key pressed in the window; true when it took the event.
  bool AltKeyPressed(QEvent* event);
  // Runs the Load handler, then shows a modal window; returns once it has
  // closed.
  void ShowModalAndWait();
  QWidget* Build(const ControlSpec& control, int id);

  const FormSpec& form_;
  FormEvents events_;
  std::unique_ptr<QWidget> window_;
  std::vector<QWidget*> controls_;
  QMargins expected_frame_;  // what the window manager said it will put around the window
  std::unique_ptr<QObject> access_keys_;
  QAbstractEventDispatcher* dispatcher_;  // the window's thread's, woken from the call thread
};

// The program's look on every desktop: a classic style and a compact font
// that fit the windows' layout.
void ApplyProgramLook();

}  // namespace brimo::ui
