// Windows as data and handlers, free of any toolkit.
//
// A window is a table of named controls (FormSpec) and one handler object
// (FormHandlers). A toolkit front end builds real widgets from the table,
// implements FormView over them, and routes the user's events to the
// handlers. The handlers touch the window only through FormView, so the same
// handlers drive every front end and run in tests without a display.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brimo::ui {

enum class ControlKind { kLabel, kTextBox, kFrame, kOptionButton, kCommandButton, kImage };

// Left, top, width and height in twips: 1/1440 inch, 15 twips a pixel at
// 96 dots per inch.
struct TwipsRect {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kInWindow = -1;  // container of a control placed on the window itself
inline constexpr int kNoTabStop = -1;
inline constexpr int kNoControl = -1;

struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  std::string_view caption;  // "&" marks the access key
  int container;             // index of the containing frame, or kInWindow
  TwipsRect position;        // relative to the container
  int tab_index;             // kNoTabStop for controls outside the tab order
};

struct FormSpec {
  std::string_view name;
  std::string_view caption;
  int client_width;   // twips
  int client_height;  // twips
  bool has_icon;      // shows the program icon in its title bar
  int default_button;  // pressed by Enter anywhere in the window, or kNoControl
  int cancel_button;   // pressed by Esc, or kNoControl
  std::span<const ControlSpec> controls;  // in tab order; a control's index is its id
};

// Text boxes, option buttons and command buttons take the focus; labels,
// frames and images do not.
constexpr bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::kTextBox || kind == ControlKind::kOptionButton ||
         kind == ControlKind::kCommandButton;
}

// Rounded to the nearest pixel at 96 dots per inch; front ends let the
// toolkit scale pixels at other settings.
constexpr int TwipsToPixels(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                    : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

struct TwipsSize {
  float width;
  float height;
};

class FormHandlers;

// What handlers may do to their window.
class FormView {
 public:
  virtual ~FormView() = default;

  virtual std::string Text(int control) const = 0;
  virtual void SetText(int control, std::string_view text) = 0;
  virtual bool IsSelected(int control) const = 0;
  // Selects an option button without raising its Selected event.
  virtual void Select(int control) = 0;

  virtual TwipsSize ScreenSize() const = 0;  // the whole screen, not its work area
  virtual TwipsSize OuterSize() const = 0;   // the window with its frame
  virtual void MoveTo(float left, float top) = 0;  // the outer window, in twips

  // A message box titled with the window's caption; returns once dismissed.
  // A key held from before it opened does not dismiss it: its message would
  // be gone before it could be read.
  virtual void ShowFailure(std::string_view message) = 0;
  // Shows another window modally, with no owner; returns once it is closed.
  virtual void ShowModal(const FormSpec& form, FormHandlers& handlers) = 0;
  // Unloads this window.
  virtual void Close() = 0;
  // Ends the program at once: every window closes without further events.
  virtual void EndProgram() = 0;
  // Runs a call that may take long, such as a port access, and returns once
  // it has ended, throwing what it threw (FormEvents::RunLongCall).
  virtual void RunLongCall(const std::function<void()>& call) = 0;
};

// The events a window handles. Selected is raised when an option button
// becomes selected by the user (a click, its access key or an arrow key),
// never when it is selected already.
class FormHandlers {
 public:
  virtual ~FormHandlers() = default;
  virtual void Load(FormView& view) = 0;
  virtual void Clicked(FormView& view, int control) = 0;
  virtual void Selected(FormView& view, int control) = 0;
  // The end of what was typed or pasted into a text box was cut off.
  virtual void TextCut(FormView& view, int box) = 0;
};

// Places the window's outer frame in the middle of the whole screen, computed
// in twips in single precision.
void CentreOnScreen(FormView& view);

// The control that the access key of a letter or digit reaches: the one whose
// caption marks it ("&Read": R or r), or, for a label, the control that
// takes the focus after it. kNoControl when no caption marks it.
int AccessKeyTarget(const FormSpec& form, char key);

// What a front end does while its window waits for a long call.
class BusyWindow {
 public:
  virtual ~BusyWindow() = default;
  // Called on the call's thread once the call has ended: makes WhileBusy
  // look at ended() again.
  virtual void Wake() = 0;
  // Shows that the window is busy and runs the toolkit's events until
  // ended() is true, dropping the user's input to every window of the
  // program; then drops the input that reached the program by then too,
  // and shows the window as idle again.
  virtual void WhileBusy(const std::function<bool()>& ended) = 0;
};

// How long a window waits for a long call before it shows that it is busy.
inline constexpr std::chrono::milliseconds kBusyAfter{200};

// Delivers a window's events to its handlers, with the rules every front end
// shares, so that the front ends only translate the toolkit's events:
// - One event at a time. An event that arrives while a handler of this
//   window still runs, inside a message box or a modal window that it
//   opened, is dropped: the window takes no input then, and no click made
//   before the box appeared runs behind it.
// - An option button raises Selected only when it becomes selected; the
//   front end leaves selecting it to OptionChosen.
// - Enter presses the focused command button or the default button; Esc
//   presses the cancel button; the close box presses it too, and closes a
//   window that has none.
// - A held key is one press (each front end tells repeats from presses).
// - Alt with a letter or digit, with or without Shift, is the access key of
//   that letter (AccessKeyTarget) or nothing: it never types into a text
//   box. AltGr is no Alt: it types the characters that layouts put on it.
// - A long call (RunLongCall) runs on a thread of its own. One that ends
//   within kBusyAfter is as if it ran in the handler: what the user did
//   meanwhile acts after it, in order. A longer one makes the window busy:
//   it shows so, and what the user does until the call has ended is dropped,
//   as behind a message box, so that a user who presses again because
//   nothing seemed to happen makes no second access.
// A text box holds at most kLongestBoxText characters: far more than any
// number needs, and few enough for the toolkit to lay out at once (a paste
// of a million characters froze the window for minutes). The end of a
// longer paste is cut off, and the window's handlers are told (TextCut), as
// a box that silently kept only the start of a paste would read another
// number than the one pasted.
inline constexpr int kLongestBoxText = 100000;

class FormEvents {
 public:
  FormEvents(const FormSpec& form, FormHandlers& handlers, FormView& view, BusyWindow& busy,
             std::chrono::milliseconds busy_after = kBusyAfter)
      : form_(form), handlers_(handlers), view_(view), busy_(busy), busy_after_(busy_after) {}

  // False while a handler of this window runs.
  bool TakesInput() const { return !running_; }

  void Load();
  // A command button was pressed: a click, Space or its access key.
  void Pressed(int button);
  // Enter presses the command button that has the focus, or else the
  // window's default button. focused: the control with the focus, or
  // kNoControl.
  void EnterPressed(int focused);
  // An option button was clicked, reached with an arrow key or its access key.
  void OptionChosen(int option);
  // A control was clicked or reached by its access key: an option button is
  // chosen, a command button pressed; other controls take no click.
  void Clicked(int control);
  void EscapePressed();
  void TextCut(int box);
  // True when the front end is to close the window itself.
  bool CloseBoxPressed();
  // For a handler of this window: runs call on the program's call thread
  // and returns once it has ended, throwing what it threw. Every call of the
  // program runs on that one thread, one after another, for as long as the
  // program runs: a port driver may tie what it sets up (port grants, a
  // helper process) to the thread that first called it.
  void RunLongCall(const std::function<void()>& call);

 private:
  template <typename Handler>
  void Run(Handler handler);

  const FormSpec& form_;
  FormHandlers& handlers_;
  FormView& view_;
  BusyWindow& busy_;
  std::chrono::milliseconds busy_after_;
  bool running_ = false;
};

}  // namespace brimo::ui
