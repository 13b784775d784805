/*
 * Defines the main window's control table and its handlers, which read and write a port through
 * the driver and convert the two number boxes between hex and decimal. Clicked and Selected route
 * events to Read, Write, the conversions, the About box or the end of the program. Read and Write
 * gather the width, the format and the box texts from the view, then run the driver inside
 * RunTransfer, which turns each kind of failure into one message box. The window keeps no state
 * beyond its controls, so every handler reads again the option buttons and boxes it needs.
 */
#include "ui/main_window.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "port/number_text.h"
#include "port/port_transfer.h"
#include "port/transfer_messages.h"
#include "ui/about_box.h"

namespace brimo::ui {
namespace form_main {
namespace {

// Short names keep the table's rows on one line. Each row's place in the table must match its id
// in the Control enum, and container fields use those ids: kFrame1 is 2, the index of Frame1's
// row.
constexpr ControlKind kLabel = ControlKind::kLabel;
constexpr ControlKind kTextBox = ControlKind::kTextBox;
constexpr ControlKind kFrame = ControlKind::kFrame;
constexpr ControlKind kOption = ControlKind::kOptionButton;
constexpr ControlKind kButton = ControlKind::kCommandButton;

// ---- Every text this window shows -------------------------------------

constexpr std::array<ControlSpec, 15> kControls{{
    {"Label1", kLabel, "&Addr:", kInWindow, {120, 360, 492, 252}, 0},
    {"TextAddr", kTextBox, "", kInWindow, {720, 240, 1212, 288}, 1},
    {"Frame1", kFrame, "Format", kInWindow, {2520, 240, 852, 972}, 2},
    {"Label2", kLabel, "&Value:", kInWindow, {120, 720, 492, 252}, 3},
    {"TextValue", kTextBox, "", kInWindow, {720, 720, 1212, 288}, 4},
    {"OptionHex", kOption, "&Hex", kFrame1, {120, 240, 612, 252}, 5},
    {"OptionDec", kOption, "De&c", kFrame1, {120, 600, 612, 252}, 6},
    {"Frame2", kFrame, "I/O", kInWindow, {120, 1200, 2172, 1212}, 7},
    {"OptionByte", kOption, "&Byte", kFrame2, {120, 240, 852, 192}, 8},
    {"OptionWord", kOption, "W&ord", kFrame2, {120, 480, 852, 192}, 9},
    {"OptionDword", kOption, "&Dword", kFrame2, {120, 720, 852, 252}, 10},
    {"OnRead", kButton, "&Read", kFrame2, {1080, 240, 972, 372}, 11},
    {"OnWrite", kButton, "&Write", kFrame2, {1080, 720, 972, 372}, 12},
    {"OnExit", kButton, "E&xit", kInWindow, {2520, 1440, 972, 372}, 13},
    {"OnAbout", kButton, "Abo&ut...", kInWindow, {2520, 2040, 972, 372}, 14},
}};

// ShowFailure boxes take the window's caption as their title.
constexpr std::string_view kCaption = "Doredi - Zaru V/O Veda (VB)";

// What the user asked for, and what a failure left undone.
using port::Transfer;

// Ends each failure message by telling what the failed step left undone: a failed write changed
// nothing, and a failed read did not touch the Value box.
std::string_view Outcome(Transfer transfer) {
  return transfer.is_write ? "nothing was written" : "the Value box was left as it was";
}

// Passed to PartlyReadMessage as the way to ask for zero.
constexpr std::string_view kHowToMeanZero = "type 0 or leave the box empty";

// Every box other than the address box is named Value, so only the two text boxes may be passed.
std::string_view BoxName(int box) { return box == kTextAddr ? "Addr" : "Value"; }

std::string_view EntryName(port::Entry entry) {
  return entry == port::Entry::kAddress ? "address" : "value";
}

// Outcomes start a sentence of their own after a driver's reason.
std::string Capitalized(std::string_view text) {
  std::string out(text);
  // Shifts the first character by the distance between the cases, so text must start with a
  // lowercase ASCII letter, as both Outcome texts do: "nothing was written" becomes "Nothing was
  // written".
  out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// ---- The failure messages, one for each kind of failure ----------------

std::string CStylePrefixMessage(const port::CStylePrefixEntry& e, Transfer transfer) {
  // Any prefix other than 'x' or 'o' is named binary.
  const std::string_view radix = e.prefix() == 'x'   ? "hex"
                                 : e.prefix() == 'o' ? "octal"
                                                     : "binary";
  // Without a suggestion from the entry, the message gives a general &H example instead.
  const std::string instead = e.suggestion().empty()
                                  ? "write hex numbers as &H and the digits, as in &H378"
                                  : "type " + e.suggestion() + " instead";
  return "The " + std::string(EntryName(e.entry())) + " " + port::Quoted(e.text()) +
         " starts with 0" + e.prefix() + ", which does not mark " + std::string(radix) +
         " here: it would read as 0. To mean the number you wrote, " + instead + "; " +
         std::string(Outcome(transfer)) + ".";
}

std::string DriverFailureWithOutcome(const port::DriverError& e, Transfer transfer,
                                     std::string_view address_text) {
  // The driver's own reason comes first, and the outcome follows as a paragraph of its own after a
  // blank line.
  return port::DriverFailureMessage(e, transfer, address_text) + "\n\n" +
         Capitalized(Outcome(transfer)) + ".";
}

std::string NotShownInHexMessage(std::string_view box, std::string_view text,
                                 const port::OverflowError& overflow) {
  return "The " + std::string(box) + " box holds " + port::Quoted(text) +
         ", which is outside the 32-bit range " +
         port::Range(overflow.lowest(), overflow.highest()) +
         " and cannot be shown in hex; the " + std::string(box) + " box was left as it was.";
}

std::string TextCutMessage(std::string_view box) {
  // Prints the limit as 100000 in decimal.
  return "The " + std::string(box) + " box holds at most " +
         port::DecimalText(std::int32_t{kLongestBoxText}) +
         " characters; the end of what was pasted was cut off.";
}

std::string UnexpectedMessage(std::string_view action, const std::exception& e) {
  return std::string(action) + " stopped: " + port::Reason(e.what());
}

// ------------------------------------------------------------------------

port::TransferWidth SelectedWidth(const FormView& view) {
  // Checked in order, so Dword is the width whenever neither Byte nor Word is selected.
  if (view.IsSelected(kOptionByte)) return port::TransferWidth::kByte;
  if (view.IsSelected(kOptionWord)) return port::TransferWidth::kWord;
  return port::TransferWidth::kDword;
}

port::DisplayFormat SelectedFormat(const FormView& view) {
  // Hex is the format whenever Dec is not selected.
  return view.IsSelected(kOptionDec) ? port::DisplayFormat::kDec : port::DisplayFormat::kHex;
}

// Runs a read's or a write's steps; a failing step ends them and is shown.
template <typename Steps>
void RunTransfer(FormView& view, Transfer transfer, std::string_view address_text, Steps steps) {
  // The handlers are tried in order, so the std::exception handler comes last and shows only what
  // no earlier kind matched, naming the action by the transfer's direction.
  try {
    steps();
  } catch (const port::EntryOutOfRange& e) {
    view.ShowFailure(
        port::EntryOutOfRangeMessage(e, EntryName(e.entry()), transfer, Outcome(transfer)));
  } catch (const port::CStylePrefixEntry& e) {
    view.ShowFailure(CStylePrefixMessage(e, transfer));
  } catch (const port::UnreachedDigitsEntry& e) {
    view.ShowFailure(port::UnreachedDigitsMessage(e, EntryName(e.entry()), Outcome(transfer)));
  } catch (const port::PartlyReadEntry& e) {
    view.ShowFailure(port::PartlyReadMessage(e, EntryName(e.entry()), kHowToMeanZero,
                                             Outcome(transfer)));
  } catch (const port::ForeignCharacterEntry& e) {
    view.ShowFailure(port::ForeignCharacterMessage(e, EntryName(e.entry()), Outcome(transfer)));
  } catch (const port::DriverError& e) {
    view.ShowFailure(DriverFailureWithOutcome(e, transfer, address_text));
  } catch (const std::exception& e) {
    const std::string_view action = transfer.is_write ? "Writing the port" : "Reading the port";
    view.ShowFailure(UnexpectedMessage(action, e));
  }
}

// Reformats the address box, then the value box, whatever form they hold. A
// box that cannot be shown stops the conversion there; the address box stays
// converted.
template <typename Format>
void ConvertBoxes(FormView& view, Format format) {
  for (const int box : {kTextAddr, kTextValue}) {
    const std::string text = view.Text(box);
    try {
      // NumberFromText yields a double, so format sees the number whatever form the box held.
      // SetText runs only once both steps succeed, so a failing box keeps its text.
      view.SetText(box, format(port::NumberFromText(text)));
    } catch (const port::OverflowError& overflow) {
      // Returning from the catch ends the loop: when the Value box fails, the Addr box keeps its
      // new form.
      return view.ShowFailure(NotShownInHexMessage(BoxName(box), text, overflow));
    } catch (const std::exception& e) {
      return view.ShowFailure(UnexpectedMessage("Converting the boxes", e));
    }
  }
}

}  // namespace

// 3675 by 2715 twips is 245 by 181 pixels at 96 dots per inch ((3675 + 7) / 15 = 245). There is no
// default or cancel button, so Enter presses only a focused command button, and the close box
// closes the window.
const FormSpec kSpec{"FormMain", kCaption, 3675, 2715, true, kNoControl, kNoControl, kControls};

}  // namespace form_main

using namespace form_main;

void MainWindow::Load(FormView& view) {
  CentreOnScreen(view);
  // Both boxes start in decimal, and the Hex conversion below rewrites them.
  view.SetText(kTextAddr, port::DecimalText(std::int16_t{768}));
  view.SetText(kTextValue, port::DecimalText(std::int16_t{0}));
  // Select raises no Selected event, so Byte becomes the starting width without any handler
  // running.
  view.Select(kOptionByte);
  // Selecting Hex runs its conversion, as a user's click does: the window
  // first shows "&H300" and "&H0".
  view.Select(kOptionHex);
  Selected(view, kOptionHex);
}

void MainWindow::Clicked(FormView& view, int control) {
  // Only the four command buttons act; every other id is ignored.
  switch (control) {
    case kOnRead: return Read(view);
    case kOnWrite: return Write(view);
    // Every window closes without further events, so nothing after this runs.
    case kOnExit: return view.EndProgram();
    case kOnAbout: return OpenAbout(view);
    default: return;
  }
}

void MainWindow::Selected(FormView& view, int control) {
  if (control == kOptionHex) HexConversion(view);
  if (control == kOptionDec) DecConversion(view);
  // The width options take effect when Read or Write is pressed.
}

void MainWindow::TextCut(FormView& view, int box) {
  // Only reports the cut: the box keeps the part of the paste that fit.
  view.ShowFailure(TextCutMessage(BoxName(box)));
}

void MainWindow::Read(FormView& view) {
  const Transfer transfer{SelectedWidth(view), false};
  // The address and the format are read before the long call, so the driver works on what the
  // boxes held when Read was pressed.
  const std::string address = view.Text(kTextAddr);
  const port::DisplayFormat format = SelectedFormat(view);
  RunTransfer(view, transfer, address, [&] {
    std::string value;
    view.RunLongCall([&] { value = port::ReadPort(driver_, address, transfer.width, format); });
    // Runs after RunLongCall returns. A read that throws skips this step, so the Value box stays
    // as it was.
    view.SetText(kTextValue, value);
  });
}

void MainWindow::Write(FormView& view) {
  const Transfer transfer{SelectedWidth(view), true};
  const std::string address = view.Text(kTextAddr);
  const std::string value = view.Text(kTextValue);
  RunTransfer(view, transfer, address, [&] {
    // The driver gets both boxes as text. Any entry error it throws comes back through
    // RunLongCall's rethrow to RunTransfer's handlers.
    view.RunLongCall([&] { port::WritePort(driver_, address, value, transfer.width); });
  });
}

void MainWindow::HexConversion(FormView& view) {
  // A number that cannot be shown in hex raises OverflowError, which ConvertBoxes reports for that
  // box.
  ConvertBoxes(view, [](double number) { return port::HexText(number); });
}

// Writes the number unchanged, without narrowing: a fraction stays a
// fraction and nothing can overflow.
void MainWindow::DecConversion(FormView& view) {
  ConvertBoxes(view, [](double number) { return port::DecimalText(number); });
}

void MainWindow::OpenAbout(FormView& view) {
  // The handler object lives in this frame. The frame lasts until the About window closes, because
  // ShowModal returns only then.
  AboutBox about;
  view.ShowModal(about_box::kSpec, about);
}

}  // namespace brimo::ui
