#include "ui/win32/win32_form.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "port/windows_text.h"

namespace brimo::ui {
namespace {

constexpr wchar_t kWindowClass[] = L"BrimoForm";
// Control ids start above IDOK and IDCANCEL, which the dialog manager sends
// for Enter and Esc.
constexpr int kFirstControlId = 100;
constexpr int kProgramIcon = 2;  // resource id in brimo.rc

// Fixed size, a close box and no minimise or maximise box. No
// WS_CLIPCHILDREN: the window paints the inside of its frames, which group
// boxes leave to it.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The windows are dialogs of a class of their own: DefDlgProc gives them the
// dialog manager's keyboard handling, default button and Enter and Esc.
void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;
    window_class.hInstance = Instance();
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
}

HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, size, size, 0));
}

// The text width of a caption, without the "&" that marks its access key.
int CaptionWidth(HWND control, const std::wstring& caption) {
  std::wstring shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  HDC context = GetDC(control);
  const HGDIOBJ previous =
      SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(context, shown.c_str(), static_cast<int>(shown.size()), &extent);
  SelectObject(context, previous);
  ReleaseDC(control, context);
  return extent.cx;
}

// Windows marks the messages of a held key's repeats: the key was down.
bool RepeatsAKey(const MSG& message) {
  constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
      return (message.lParam & kKeyWasDown) != 0;
    default:
      return false;
  }
}

// A held key is one press. The dialog manager clicks a button again for
// every repeat of its access key (Alt and a letter) or of Enter. On a
// control that takes no typing, such as the button that Alt+W focused, it
// reads a plain letter as an access key too: Alt let go a moment before W
// leaves W repeating without Alt. Typing in a box keeps its repeats.
bool RepeatsAClickingKey(const MSG& message) {
  if (!RepeatsAKey(message)) return false;
  switch (message.message) {
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
      return true;
    case WM_KEYDOWN:
      return message.wParam == VK_RETURN;
    default: {
      if (message.wParam == L'\r') return true;
      const LRESULT wants = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                                         reinterpret_cast<LPARAM>(&message));
      return (wants & DLGC_WANTCHARS) == 0;
    }
  }
}

// The user's own input: what a busy window drops. Pointer moves stay, so
// that the wait cursor follows the pointer.
bool IsUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE) ||
         (message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK);
}

// While a message box is open: a key held from before it opened (Enter on a
// button that failed) repeats into it, and a repeat that reached its OK
// button would close it unread. The repeats become messages that do
// nothing.
LRESULT CALLBACK DropKeyRepeats(int code, WPARAM removed, LPARAM message) {
  auto* taken = reinterpret_cast<MSG*>(message);
  if (code == HC_ACTION && removed == PM_REMOVE && RepeatsAKey(*taken)) taken->message = WM_NULL;
  return CallNextHookEx(nullptr, code, removed, message);
}

void DispatchWithDialogKeys(MSG& message) {
  if (RepeatsAClickingKey(message)) return;
  HWND top = GetAncestor(message.hwnd, GA_ROOT);
  if (top != nullptr && IsDialogMessageW(top, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM windows) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  }
  return TRUE;
}

}  // namespace

Win32Form::Win32Form(const FormSpec& form, FormHandlers& handlers)
    : form_(form), events_(form, handlers, *this, *this) {
  RegisterWindowClass(&Win32Form::WindowProcedure);
  // A window without an icon gets the modal frame, which shows none.
  const DWORD extended_style = form.has_icon ? 0 : WS_EX_DLGMODALFRAME;
  RECT outer{0, 0, TwipsToPixels(form.client_width), TwipsToPixels(form.client_height)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, extended_style);
  window_ = CreateWindowExW(extended_style, kWindowClass, Utf16(form.caption).c_str(),
                            kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, Instance(), this);
  large_icon_ = LoadProgramIcon(32);
  small_icon_ = LoadProgramIcon(16);
  if (form.has_icon) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  }
  controls_.reserve(form.controls.size());
  for (std::size_t id = 0; id < form.controls.size(); ++id) {
    controls_.push_back(Build(form.controls[id], static_cast<int>(id)));
  }
  if (form.default_button != kNoControl) {
    SendMessageW(window_, DM_SETDEFID, kFirstControlId + form.default_button, 0);
  }
}

Win32Form::~Win32Form() {
  ends_program_ = false;
  if (IsWindow(window_)) DestroyWindow(window_);
  DestroyIcon(large_icon_);
  DestroyIcon(small_icon_);
}

// Controls in a frame are the window's own children, placed relative to the
// frame: the dialog manager walks the tab order among siblings only. They are
// created in table order, which makes the tab order and the order in which
// access keys of labels pass the focus on.
HWND Win32Form::Build(const ControlSpec& control, int id) {
  int left = TwipsToPixels(control.position.left);
  int top = TwipsToPixels(control.position.top);
  if (control.container != kInWindow) {
    left += TwipsToPixels(form_.controls[control.container].position.left);
    top += TwipsToPixels(form_.controls[control.container].position.top);
  }
  const wchar_t* window_class = L"BUTTON";
  DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP;
  DWORD extended_style = 0;
  switch (control.kind) {
    case ControlKind::kLabel:
      window_class = L"STATIC";
      style |= SS_LEFT;
      break;
    case ControlKind::kTextBox:
      window_class = L"EDIT";
      style |= ES_AUTOHSCROLL | WS_TABSTOP;
      extended_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kFrame:
      style |= BS_GROUPBOX;
      break;
    case ControlKind::kOptionButton: {
      // One group per frame: only its first option starts a group. The
      // selected option carries the tab stop (see Select).
      const bool first_in_group =
          id == 0 || form_.controls[id - 1].kind != ControlKind::kOptionButton ||
          form_.controls[id - 1].container != control.container;
      if (!first_in_group) style &= ~static_cast<DWORD>(WS_GROUP);
      style |= BS_RADIOBUTTON;
      break;
    }
    case ControlKind::kCommandButton:
      style |= WS_TABSTOP | (id == form_.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ControlKind::kImage:
      window_class = L"STATIC";
      style |= SS_ICON;
      break;
  }
  const std::wstring caption = Utf16(control.caption);
  HWND hwnd = CreateWindowExW(
      extended_style, window_class, caption.c_str(), style, left, top,
      TwipsToPixels(control.position.width), TwipsToPixels(control.position.height), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + id)), Instance(), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  if (control.kind == ControlKind::kImage) {
    SendMessageW(hwnd, STM_SETICON, reinterpret_cast<WPARAM>(large_icon_), 0);
  }
  // A label grows to the right rather than cut its caption.
  if (control.kind == ControlKind::kLabel) {
    const int width = CaptionWidth(hwnd, caption);
    if (width > TwipsToPixels(control.position.width)) {
      SetWindowPos(hwnd, nullptr, 0, 0, width, TwipsToPixels(control.position.height),
                   SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  if (control.kind == ControlKind::kTextBox) {
    SendMessageW(hwnd, EM_SETLIMITTEXT, kLongestBoxText, 0);
  }
  return hwnd;
}

int Win32Form::FocusedControl() const {
  const auto focused = std::find(controls_.begin(), controls_.end(), GetFocus());
  return focused == controls_.end() ? kNoControl
                                    : static_cast<int>(focused - controls_.begin());
}

void Win32Form::FocusFirstControl() {
  for (std::size_t id = 0; id < form_.controls.size(); ++id) {
    if (TakesFocus(form_.controls[id].kind)) {
      SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(controls_[id]), TRUE);
      return;
    }
  }
}

void Win32Form::Show() {
  ends_program_ = true;
  events_.Load();
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  FocusFirstControl();
}

void Win32Form::ShowModalAndWait() {
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow,
                    reinterpret_cast<LPARAM>(&disabled_));
  for (HWND window : disabled_) EnableWindow(window, FALSE);

  events_.Load();
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  FocusFirstControl();
  MSG message{};
  while (!closed_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
      break;
    }
    DispatchWithDialogKeys(message);
  }
  EnableDisabledWindows();
}

// Before the modal window goes: destroyed while the others are still
// disabled, it would leave Windows no window of this program to activate,
// and Windows would activate another program's.
void Win32Form::EnableDisabledWindows() {
  for (HWND window : disabled_) EnableWindow(window, TRUE);
  if (!disabled_.empty()) SetActiveWindow(disabled_.front());
  disabled_.clear();
}

LRESULT CALLBACK Win32Form::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Win32Form*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->window_ = window;
  }
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefDlgProcW(window, message, w, l);
  return form->Handle(message, w, l);
}

LRESULT Win32Form::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_CLOSE:
      if (events_.CloseBoxPressed()) Close();
      return 0;
    case WM_SETCURSOR:
      if (!busy_) break;
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
      return TRUE;
    case WM_DESTROY:
      closed_ = true;
      if (ends_program_) PostQuitMessage(0);
      break;
    default:
      break;
  }
  return DefDlgProcW(window_, message, w, l);
}

void Win32Form::Command(int id, int notification) {
  if (id == IDOK) return events_.EnterPressed(FocusedControl());
  if (id == IDCANCEL) return events_.EscapePressed();
  const int control = id - kFirstControlId;
  if (control < 0 || control >= static_cast<int>(form_.controls.size())) return;
  // The box took only the start of a paste.
  if (notification == EN_MAXTEXT) return events_.TextCut(control);
  if (notification == BN_CLICKED) events_.Clicked(control);
}

std::string Win32Form::Text(int control) const {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(controls_[control])) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(controls_[control], text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

void Win32Form::SetText(int control, std::string_view text) {
  SetWindowTextW(controls_[control], Utf16(text).c_str());
}

bool Win32Form::IsSelected(int control) const {
  return SendMessageW(controls_[control], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Selects an option and clears the others of its frame. The selected option
// carries the group's tab stop, so that Tab enters the group there.
void Win32Form::Select(int control) {
  for (std::size_t id = 0; id < form_.controls.size(); ++id) {
    const ControlSpec& option = form_.controls[id];
    if (option.kind != ControlKind::kOptionButton ||
        option.container != form_.controls[control].container) {
      continue;
    }
    const bool selected = static_cast<int>(id) == control;
    SendMessageW(controls_[id], BM_SETCHECK, selected ? BST_CHECKED : BST_UNCHECKED, 0);
    const LONG_PTR style = GetWindowLongPtrW(controls_[id], GWL_STYLE);
    SetWindowLongPtrW(controls_[id], GWL_STYLE,
                      selected ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP}));
  }
}

TwipsSize Win32Form::ScreenSize() const {
  return {static_cast<float>(GetSystemMetrics(SM_CXSCREEN) * kTwipsPerPixel),
          static_cast<float>(GetSystemMetrics(SM_CYSCREEN) * kTwipsPerPixel)};
}

TwipsSize Win32Form::OuterSize() const {
  RECT outer{};
  GetWindowRect(window_, &outer);
  return {static_cast<float>((outer.right - outer.left) * kTwipsPerPixel),
          static_cast<float>((outer.bottom - outer.top) * kTwipsPerPixel)};
}

void Win32Form::MoveTo(float left, float top) {
  SetWindowPos(window_, nullptr, static_cast<int>(std::lround(left / kTwipsPerPixel)),
               static_cast<int>(std::lround(top / kTwipsPerPixel)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::ShowFailure(std::string_view message) {
  HHOOK held_keys = SetWindowsHookExW(WH_GETMESSAGE, DropKeyRepeats, nullptr, GetCurrentThreadId());
  MessageBoxW(window_, Utf16(message).c_str(), Utf16(form_.caption).c_str(),
              MB_OK | MB_ICONWARNING);
  UnhookWindowsHookEx(held_keys);
}

void Win32Form::ShowModal(const FormSpec& form, FormHandlers& handlers) {
  Win32Form modal(form, handlers);
  modal.ShowModalAndWait();
}

void Win32Form::Close() {
  EnableDisabledWindows();
  DestroyWindow(window_);
}

void Win32Form::EndProgram() { PostQuitMessage(0); }

void Win32Form::RunLongCall(const std::function<void()>& call) { events_.RunLongCall(call); }

void Win32Form::Wake() { PostMessageW(window_, WM_NULL, 0, 0); }

void Win32Form::WhileBusy(const std::function<bool()>& ended) {
  busy_ = true;
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  MSG message{};
  std::optional<WPARAM> quit;  // an end of the program asked for meanwhile, for the outer loop
  const auto take = [&] {
    if (message.message == WM_QUIT) {
      quit = message.wParam;
    } else if (!IsUserInput(message.message)) {
      DispatchMessageW(&message);
    }
  };
  while (!ended()) {
    GetMessageW(&message, nullptr, 0, 0);
    take();
  }
  // Input that reached the queue by the end of the call was made during it;
  // what comes later is the user's next step, and stays queued.
  const DWORD ended_at = GetTickCount();
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) &&
         static_cast<LONG>(message.time - ended_at) <= 0) {
    PeekMessageW(&message, nullptr, message.message, message.message, PM_REMOVE);
    take();
  }
  if (quit) PostQuitMessage(static_cast<int>(*quit));
  busy_ = false;
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchWithDialogKeys(message);
  return static_cast<int>(message.wParam);
}

}  // namespace brimo::ui
