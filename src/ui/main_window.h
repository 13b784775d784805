// FormMain: the program's start-up window and the user's whole way in.
#pragma once

#include "port/port_driver.h"
#include "ui/form.h"

namespace brimo::ui {

namespace form_main {

// Control ids: the index in the window's table, which is the tab order.
enum Control : int {
  kLabel1,
  kTextAddr,
  kFrame1,
  kLabel2,
  kTextValue,
  kOptionHex,
  kOptionDec,
  kFrame2,
  kOptionByte,
  kOptionWord,
  kOptionDword,
  kOnRead,
  kOnWrite,
  kOnExit,
  kOnAbout,
};

extern const FormSpec kSpec;

}  // namespace form_main

// The window's handlers. The window's whole state lives in its controls;
// this object only knows the port driver, which it calls as the window's
// long calls (FormView::RunLongCall): a slow driver makes the window busy.
// A failing step stops its handler there and is shown in a message box;
// what came before it stays done.
class MainWindow final : public FormHandlers {
 public:
  explicit MainWindow(port::PortDriver& driver) : driver_(driver) {}

  void Load(FormView& view) override;
  void Clicked(FormView& view, int control) override;
  void Selected(FormView& view, int control) override;
  void TextCut(FormView& view, int box) override;

 private:
  void Read(FormView& view);
  void Write(FormView& view);
  static void HexConversion(FormView& view);
  static void DecConversion(FormView& view);
  static void OpenAbout(FormView& view);

  port::PortDriver& driver_;
};

}  // namespace brimo::ui
