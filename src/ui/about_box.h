// About: the modal window that names the program, its version and its maker.
#pragma once

#include "ui/form.h"

namespace brimo::ui {

namespace about_box {

// Control ids: the index in the window's table, which is the tab order.
enum Control : int {
  kLabel1,
  kLabel2,
  kLabel3,
  kLabel4,
  kOnOK,
  kLabel5,
  kImage1,
};

extern const FormSpec kSpec;

}  // namespace about_box

// The box has no state: it centres itself on every showing and closes with
// OK, Enter, Esc or its title bar.
class AboutBox final : public FormHandlers {
 public:
  void Load(FormView& view) override;
  void Clicked(FormView& view, int control) override;
  void Selected(FormView&, int) override {}
  void TextCut(FormView&, int) override {}  // it has no text box
};

}  // namespace brimo::ui
