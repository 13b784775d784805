// The Qt front end of a window: real widgets built from a FormSpec, the
// FormView that handlers work through, and the routing of the user's events
// to the window's handlers. It holds no behaviour of its own.
#pragma once

#include <memory>
#include <vector>

#include <QObject>

#include "ui/form.h"

class QWidget;

namespace brimo::ui {

class QtForm final : public FormView {
 public:
  QtForm(const FormSpec& spec, FormHandlers& handlers);
  ~QtForm() override;
  QtForm(const QtForm&) = delete;
  QtForm& operator=(const QtForm&) = delete;

  // Runs the Load handler, then shows the window.
  void Show();
  // Runs the Load handler, then shows the window modally; returns once it
  // has closed.
  void ShowModalAndWait();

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

 private:
  QWidget* Build(const ControlSpec& control, int id);

  const FormSpec& spec_;
  FormHandlers& handlers_;
  std::unique_ptr<QWidget> window_;
  std::vector<QWidget*> controls_;
};

// The program's look on every desktop: a classic style and a compact font
// that fit the windows' layout.
void ApplyProgramLook();

}  // namespace brimo::ui
