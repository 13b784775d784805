#include "ui/qt/x11_window_system.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

// After Qt's headers: Xlib's define names (Bool, Status) that Qt's use.
#include <X11/XKBlib.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>

namespace brimo::ui {
namespace {

// The X11 connection that Qt uses, or null on another platform.
QNativeInterface::QX11Application* X11() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const ReplyPointer<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's property.
template <typename Value>
std::vector<Value> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                            xcb_atom_t type, std::uint32_t max_values) {
  const ReplyPointer<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, name, type, 0, max_values), nullptr),
      &std::free);
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* values = static_cast<const Value*>(xcb_get_property_value(reply.get()));
  return std::vector<Value>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace

// Qt learns the frame only once the window manager has framed the mapped
// window, too late to centre the window before it is first shown. The EWMH
// lets a client ask for the frame of a window not yet mapped: the window
// manager answers by setting _NET_FRAME_EXTENTS (left, right, top, bottom)
// on it.
QMargins ExpectedFrameMargins(QWidget* window) {
  auto* x11 = X11();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return {};
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  const std::vector<xcb_atom_t> supported = Property<xcb_atom_t>(
      connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  // A window manager answers within milliseconds; one that does not within
  // half a second gets its window placed by the inner size.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::vector<std::uint32_t> frame =
        Property<std::uint32_t>(connection, id, extents, XCB_ATOM_CARDINAL, 4);
    if (frame.size() == 4) {
      return QMargins(static_cast<int>(frame[0]), static_cast<int>(frame[2]),
                      static_cast<int>(frame[1]), static_cast<int>(frame[3]));
    }
    QThread::msleep(5);
  }
  return {};
}

namespace {

// By default the X server makes a held key look like a fast series of
// releases and presses, which Qt tells apart by peeking at its queue: on a
// busy machine that fails, and a held Alt+W wrote dozens of times.
//
// The keyboard itself tells: the server sends a raw event (XInput 2) for
// each press the keyboard makes, never for a repeat, and stamps it with the
// time of the press that it delivers to the window. Raw events go to the
// root window whatever window has the keyboard, so no focus change, message
// box or window manager's grab hides one, and a press of the window's keeps
// its note even when the key came up unseen elsewhere. A key event's own
// state cannot tell that: a release that went to another window leaves the
// key down as far as this program can see, and its next press looked like
// a repeat.
//
// Qt hands on a batch of key events only after this filter has seen all of
// them, so the verdict travels by key code and time: the filter notes each
// raw press, and a press that Qt hands on repeats its key unless it is one
// of those. A stall that queues hundreds of repeats notes nothing. A press
// whose note was dropped because far too many waited counts as a repeat: a
// lost click rather than an added one.
class HeldKeys final : public QAbstractNativeEventFilter {
 public:
  explicit HeldKeys(int input_extension) : input_extension_(input_extension) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC || event->extension != input_extension_ ||
        event->event_type != XI_RawKeyPress) {
      return false;
    }
    // xcb keeps a generic event's first 32 bytes, which hold these, in place.
    const auto* raw = static_cast<const xXIRawEvent*>(message);
    if (presses_.size() == kMostNotedPresses) presses_.pop_front();
    presses_.push_back({raw->detail, raw->time});
    return false;
  }

  bool Repeats(quint32 code, xcb_timestamp_t time) {
    // Qt hands on the presses of a key in order, so the notes of earlier
    // ones are done with.
    std::erase_if(presses_, [&](const Press& press) {
      return press.code == code && static_cast<std::int32_t>(press.time - time) < 0;
    });
    return std::none_of(presses_.begin(), presses_.end(), [&](const Press& press) {
      return press.code == code && press.time == time;
    });
  }

 private:
  struct Press {
    quint32 code;
    xcb_timestamp_t time;
  };
  // Far more presses than a user makes while the program stalls.
  static constexpr std::size_t kMostNotedPresses = 256;

  const int input_extension_;  // the major opcode of XInput
  std::deque<Press> presses_;  // the keyboard's presses, until Qt hands them on
};

HeldKeys* held_keys = nullptr;

}  // namespace

void WatchHeldKeys() {
  auto* x11 = X11();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr || held_keys != nullptr) return;
  int input_extension = 0;
  int first_event = 0;
  int first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &input_extension, &first_event, &first_error)) {
    return;
  }
  // The server makes up no release before each repeat: a release that Qt
  // took for the key's last would click a button that Space holds down.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  // Qt has announced its version of XInput 2 on this connection; raw key
  // events are selected beside its selections, for the master keyboards.
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) return;
  XFlush(display);
  held_keys = new HeldKeys(input_extension);
  qApp->installNativeEventFilter(held_keys);
}

// Elsewhere Qt's mark tells: Wayland's repeats carry it, and so do key
// events made by the program itself, which have no key code.
bool PressRepeats(const QKeyEvent& press) {
  if (held_keys == nullptr || press.nativeScanCode() == 0) return press.isAutoRepeat();
  return held_keys->Repeats(press.nativeScanCode(),
                            static_cast<xcb_timestamp_t>(press.timestamp()));
}

}  // namespace brimo::ui
