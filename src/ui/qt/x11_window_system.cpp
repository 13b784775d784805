#include "ui/qt/x11_window_system.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// After Qt's headers: Xlib's define names (Bool, Status) that Qt's use.
#include <X11/XKBlib.h>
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
// releases and presses. Qt tells them from real ones by looking whether the
// next press is already queued when it handles a release, which fails on a
// busy machine: a held Alt+W then wrote dozens of times. With detectable
// auto-repeat the server sends no release until the key is let go, and a
// press of a key that is down already is a repeat.
//
// The keys' state comes from the X server's events themselves, which this
// filter sees before Qt and even where Qt drops them: a release sent to a
// window that a message box blocks never reaches Qt's widgets, and a key
// kept down from it would swallow the next press. Qt may handle a batch of
// events after the filter saw them all, so each press's verdict is kept by
// its key code and time for Qt's key event to find.
class HeldKeyWatch final : public QAbstractNativeEventFilter {
 public:
  explicit HeldKeyWatch(xcb_connection_t* connection) : connection_(connection) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    switch (event->response_type & 0x7F) {
      case XCB_KEY_PRESS:
        presses_[next_press_++ % presses_.size()] = {key->detail, key->time, down_[key->detail]};
        down_[key->detail] = true;
        break;
      case XCB_KEY_RELEASE:
        down_[key->detail] = false;
        break;
      default:
        break;
    }
    return false;
  }

  // Presses in the same millisecond of the same key are repeats only if all
  // of them are.
  std::optional<bool> Repeats(quint32 code, quint64 time) const {
    std::optional<bool> repeats;
    for (const Press& press : presses_) {
      if (press.code != code || press.time != time) continue;
      repeats = repeats.value_or(true) && press.repeats;
    }
    return repeats;
  }

  // While another program had the keyboard, keys went down and up unseen:
  // they are as the server says now.
  void Resync() {
    const ReplyPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr), &std::free);
    down_.reset();
    if (!keymap) return;
    for (std::size_t code = 0; code < down_.size(); ++code) {
      down_[code] = (keymap->keys[code / 8] >> (code % 8)) & 1;
    }
  }

 private:
  struct Press {
    quint32 code = 0;
    quint64 time = 0;
    bool repeats = false;
  };

  xcb_connection_t* connection_;
  std::bitset<256> down_;
  std::array<Press, 64> presses_{};
  std::size_t next_press_ = 0;
};

HeldKeyWatch* held_key_watch = nullptr;

}  // namespace

void WatchHeldKeys() {
  auto* x11 = X11();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr || held_key_watch != nullptr) return;
  Bool supported = False;
  if (!XkbSetDetectableAutoRepeat(display, True, &supported) || !supported) return;
  held_key_watch = new HeldKeyWatch(x11->connection());
  qApp->installNativeEventFilter(held_key_watch);
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                   [](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) held_key_watch->Resync();
                   });
}

std::optional<bool> PressRepeatsHeldKey(quint32 code, quint64 time) {
  if (held_key_watch == nullptr) return std::nullopt;
  return held_key_watch->Repeats(code, time);
}

}  // namespace brimo::ui
