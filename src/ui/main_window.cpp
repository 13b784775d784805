#include "ui/main_window.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "port/number_text.h"
#include "port/port_transfer.h"
#include "ui/about_box.h"

namespace brimo::ui {
namespace form_main {
namespace {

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

constexpr std::string_view kCaption = "Doredi - Zaru V/O Veda (VB)";

constexpr std::string_view kAddressOutOfRange =
    "The address {text} is not a port number ({lowest} to {highest}); {outcome}.";
constexpr std::string_view kValueOutOfRange =
    "The value {text} does not fit a {transfer} ({lowest} to {highest}); {outcome}.";
constexpr std::string_view kLibraryNotLoaded =
    "The port driver library {library} could not be loaded: {reason}.\n\n{Outcome}.";
constexpr std::string_view kFunctionMissing =
    "The port driver library {library} has no function {function}: {reason}.\n\n{Outcome}.";
constexpr std::string_view kAccessFailed =
    "The {transfer} of port {port} failed: {reason}.{hint}\n\n{Outcome}.";
// Hex text from &H8000 to &HFFFF reads as a negative 16-bit number, so
// "&HC000" in the address box means port FFFFC000, which drivers refuse.
constexpr std::string_view kNegativePortHint =
    " Hex text from &H8000 to &HFFFF reads as a negative number ({hex} is "
    "{negative}); to reach port {hex}, type {decimal}.";
constexpr std::string_view kNotShownInHex =
    "The {box} box holds {text}, which is outside the 32-bit range ({lowest} to {highest}) "
    "and cannot be shown in hex; the {box} box was left as it was.";
constexpr std::string_view kUnexpected = "{Action} stopped: {reason}.";

constexpr std::string_view kReadOutcome = "the Value box was left as it was";
constexpr std::string_view kWriteOutcome = "nothing was written";

constexpr std::string_view kTransfer = "{width} {access}";  // "byte read"
constexpr std::string_view kRead = "read";
constexpr std::string_view kWrite = "write";
constexpr std::string_view kReading = "reading the port";
constexpr std::string_view kWriting = "writing the port";
constexpr std::string_view kConverting = "converting the boxes";

constexpr std::string_view kAddrBox = "Addr";
constexpr std::string_view kValueBox = "Value";

constexpr std::string_view WidthName(port::TransferWidth width) {
  switch (width) {
    case port::TransferWidth::kByte: return "byte";
    case port::TransferWidth::kWord: return "word";
    case port::TransferWidth::kDword: return "dword";
  }
  return "";
}

// Texts longer than this are cut in messages, so that a pasted page does
// not make the message box as wide as the screen.
constexpr std::size_t kLongestQuotedText = 40;

// ------------------------------------------------------------------------

std::string Quoted(std::string_view text) {
  if (text.size() <= kLongestQuotedText) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kLongestQuotedText)) + "...\"";
}

std::string Capitalized(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// What the user asked for, to say what failed and what happened instead.
struct Action {
  enum Kind { kReadPort, kWritePort, kConversion } kind;
  port::TransferWidth width;

  // A conversion makes no transfer; these two name read and write only.
  std::string Transfer() const {
    return FillIn(kTransfer, {{"width", WidthName(width)},
                              {"access", kind == kReadPort ? kRead : kWrite}});
  }
  std::string_view Outcome() const { return kind == kReadPort ? kReadOutcome : kWriteOutcome; }
  std::string_view Name() const {
    return kind == kReadPort ? kReading : kind == kWritePort ? kWriting : kConverting;
  }
};

// A box whose number cannot be shown in hex.
struct NotShownInHex {
  std::string_view box;
  std::string text;
  port::OverflowError overflow;
};

std::string MessageFor(const port::EntryOutOfRange& e, const Action& action) {
  return FillIn(e.entry() == port::Entry::kAddress ? kAddressOutOfRange : kValueOutOfRange,
                {{"text", Quoted(e.text())},
                 {"transfer", action.Transfer()},
                 {"lowest", port::DecimalText(e.lowest())},
                 {"highest", port::DecimalText(e.highest())},
                 {"outcome", action.Outcome()}});
}

std::string MessageFor(const port::DriverError& e, const Action& action) {
  using Kind = port::DriverError::Kind;
  const std::string_view pattern = e.kind() == Kind::kLibraryNotLoaded ? kLibraryNotLoaded
                                   : e.kind() == Kind::kFunctionMissing ? kFunctionMissing
                                                                        : kAccessFailed;
  std::string hint;
  if (e.kind() == Kind::kAccessFailed && e.port() >= -0x8000 && e.port() < 0) {
    hint = FillIn(kNegativePortHint, {{"hex", port::HexText(e.port() + 0x10000)},
                                      {"negative", port::DecimalText(e.port())},
                                      {"decimal", port::DecimalText(e.port() + 0x10000)}});
  }
  return FillIn(pattern, {{"library", e.library()},
                          {"function", e.function()},
                          {"reason", e.reason()},
                          {"hint", hint},
                          {"transfer", action.Transfer()},
                          {"port", port::HexText(e.port())},
                          {"Outcome", Capitalized(action.Outcome())}});
}

std::string MessageFor(const NotShownInHex& e) {
  return FillIn(kNotShownInHex, {{"box", e.box},
                                 {"text", Quoted(e.text)},
                                 {"lowest", port::DecimalText(e.overflow.lowest())},
                                 {"highest", port::DecimalText(e.overflow.highest())}});
}

// Runs one handler's steps. A failing step ends them and is reported; the
// steps before it stay done.
template <typename Steps>
void RunReportingFailure(FormView& view, const Action& action, Steps steps) {
  try {
    steps();
  } catch (const port::EntryOutOfRange& e) {
    view.ShowFailure(MessageFor(e, action));
  } catch (const port::DriverError& e) {
    view.ShowFailure(MessageFor(e, action));
  } catch (const NotShownInHex& e) {
    view.ShowFailure(MessageFor(e));
  } catch (const std::exception& e) {
    view.ShowFailure(
        FillIn(kUnexpected, {{"Action", Capitalized(action.Name())}, {"reason", e.what()}}));
  }
}

port::TransferWidth SelectedWidth(const FormView& view) {
  if (view.IsSelected(kOptionByte)) return port::TransferWidth::kByte;
  if (view.IsSelected(kOptionWord)) return port::TransferWidth::kWord;
  return port::TransferWidth::kDword;
}

port::DisplayFormat SelectedFormat(const FormView& view) {
  return view.IsSelected(kOptionDec) ? port::DisplayFormat::kDec : port::DisplayFormat::kHex;
}

// Reformats the address box, then the value box, whatever form they hold.
template <typename Format>
void ConvertBoxes(FormView& view, Format format) {
  for (const auto& [box, name] : {std::pair{kTextAddr, kAddrBox}, {kTextValue, kValueBox}}) {
    std::string text = view.Text(box);
    try {
      view.SetText(box, format(port::NumberFromText(text)));
    } catch (const port::OverflowError& overflow) {
      throw NotShownInHex{name, std::move(text), overflow};
    }
  }
}

}  // namespace

const FormSpec kSpec{"FormMain", kCaption, 3675, 2715, true, kNoControl, kNoControl, kControls};

}  // namespace form_main

using namespace form_main;

void MainWindow::Load(FormView& view) {
  CentreOnScreen(view);
  view.SetText(kTextAddr, port::DecimalText(std::int16_t{768}));
  view.SetText(kTextValue, port::DecimalText(std::int16_t{0}));
  view.Select(kOptionByte);
  // Selecting Hex runs its conversion, as a user's click does: the window
  // first shows "&H300" and "&H0".
  view.Select(kOptionHex);
  Selected(view, kOptionHex);
}

void MainWindow::Clicked(FormView& view, int control) {
  switch (control) {
    case kOnRead: return Read(view);
    case kOnWrite: return Write(view);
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

void MainWindow::Read(FormView& view) {
  const port::TransferWidth width = SelectedWidth(view);
  RunReportingFailure(view, {Action::kReadPort, width}, [&] {
    view.SetText(kTextValue,
                 port::ReadPort(driver_, view.Text(kTextAddr), width, SelectedFormat(view)));
  });
}

void MainWindow::Write(FormView& view) {
  const port::TransferWidth width = SelectedWidth(view);
  RunReportingFailure(view, {Action::kWritePort, width}, [&] {
    const std::string value = view.Text(kTextValue);
    port::WritePort(driver_, view.Text(kTextAddr), value, width);
  });
}

void MainWindow::HexConversion(FormView& view) {
  RunReportingFailure(view, {Action::kConversion, port::TransferWidth::kDword}, [&] {
    ConvertBoxes(view, [](double number) { return port::HexText(number); });
  });
}

// Writes the number unchanged, without narrowing: a fraction stays a
// fraction and nothing can overflow.
void MainWindow::DecConversion(FormView& view) {
  RunReportingFailure(view, {Action::kConversion, port::TransferWidth::kDword}, [&] {
    ConvertBoxes(view, [](double number) { return port::DecimalText(number); });
  });
}

void MainWindow::OpenAbout(FormView& view) {
  AboutBox about;
  view.ShowModal(about_box::kSpec, about);
}

}  // namespace brimo::ui
