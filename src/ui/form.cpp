#include "ui/form.h"

namespace brimo::ui {

void CentreOnScreen(FormView& view) {
  const TwipsSize screen = view.ScreenSize();
  const TwipsSize window = view.OuterSize();
  view.MoveTo((screen.width - window.width) / 2.0f, (screen.height - window.height) / 2.0f);
}

template <typename Handler>
void FormEvents::Run(Handler handler) {
  if (running_) return;
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  handler();
}

void FormEvents::Load() {
  Run([&] { handlers_.Load(view_); });
}

void FormEvents::Pressed(int button) {
  Run([&] { handlers_.Clicked(view_, button); });
}

void FormEvents::OptionChosen(int option) {
  Run([&] {
    // Hex is not idempotent on text it did not produce ("65535" becomes
    // "&HFFFF", a second Hex "&HFFFFFFFF"), so choosing the selected format
    // again must convert nothing.
    if (view_.IsSelected(option)) return;
    view_.Select(option);
    handlers_.Selected(view_, option);
  });
}

void FormEvents::EnterPressed(int focused) {
  if (focused != kNoControl && form_.controls[focused].kind == ControlKind::kCommandButton) {
    return Pressed(focused);
  }
  if (form_.default_button != kNoControl) Pressed(form_.default_button);
}

void FormEvents::TextCut(int box) {
  Run([&] { handlers_.TextCut(view_, box); });
}

void FormEvents::EscapePressed() {
  if (form_.cancel_button != kNoControl) Pressed(form_.cancel_button);
}

bool FormEvents::CloseBoxPressed() {
  if (running_) return false;
  if (form_.cancel_button == kNoControl) return true;
  Pressed(form_.cancel_button);
  return false;
}

}  // namespace brimo::ui
