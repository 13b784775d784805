#include "ui/qt/qt_form.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QValidator>

#include "ui/qt/x11_window_system.h"

namespace brimo::ui {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect PixelRect(const TwipsRect& twips) {
  return QRect(TwipsToPixels(twips.left), TwipsToPixels(twips.top), TwipsToPixels(twips.width),
               TwipsToPixels(twips.height));
}

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/brimo/brimo-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/brimo/brimo-32.png"), QSize(32, 32));
  return icon;
}

// Fixed size, a close box and no minimise or maximise box.
constexpr Qt::WindowFlags kFixedWindowHints =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Qt breaks the lines of a message only between words, so a long run
// without a blank (a path, a pasted number, a driver's reason) would make
// the box wider than the screen. The text shown gets a place to break (a
// zero-width space) every so many characters of such a run.
QString WithLineBreaks(const QString& text) {
  constexpr int kLongestUnbrokenRun = 40;
  QString shown;
  shown.reserve(text.size() + text.size() / kLongestUnbrokenRun);
  int run = 0;
  for (const QChar c : text) {
    if (c.isSpace()) {
      run = 0;
    } else if (run >= kLongestUnbrokenRun && !c.isLowSurrogate()) {
      shown += QChar(0x200B);
      run = 0;
    }
    shown += c;
    if (!c.isSpace()) ++run;
  }
  return shown;
}

// What a text box takes of what is typed or pasted into it. It shows a tab
// or a line feed as a blank: the number rules ignore all three, but a tab
// drawn as a wide gap would push digits out of the narrow box, which then
// showed another number than it holds. And it keeps at most kLongestBoxText
// characters, noting when it cut off the end.
class BoxText final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& cursor) const override {
    input.replace(QLatin1Char('\t'), QLatin1Char(' '));
    input.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (input.size() > kLongestBoxText) {
      input.truncate(kLongestBoxText);
      cursor = std::min(cursor, kLongestBoxText);
      cut_ = true;
    }
    return Acceptable;
  }
  // Whether the end of an edit was cut off since the last time asked.
  bool TakeCut() { return std::exchange(cut_, false); }

 private:
  mutable bool cut_ = false;
};

// The program's main window: its close box asks the window's events whether
// to close.
class FormWindow final : public QWidget {
 public:
  explicit FormWindow(FormEvents& events)
      : QWidget(nullptr, Qt::Window | kFixedWindowHints), events_(events) {}
  // A handler closes the window.
  void CloseNow() {
    closing_ = true;
    close();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (closing_) return event->accept();
    const bool close_now = events_.CloseBoxPressed();
    // The cancel button's handler, which the close box ran, may have closed
    // the window itself.
    event->setAccepted(close_now || closing_);
  }

 private:
  FormEvents& events_;
  bool closing_ = false;
};

// A modal window. Esc and the close box go to the window's events, which
// press its cancel button.
class FormDialog final : public QDialog {
 public:
  explicit FormDialog(FormEvents& events)
      : QDialog(nullptr, Qt::Dialog | kFixedWindowHints), events_(events) {}
  void reject() override { events_.EscapePressed(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (events_.CloseBoxPressed()) done(QDialog::Rejected);
    event->setAccepted(!isVisible());
  }

 private:
  FormEvents& events_;
};

// An option button that leaves its selection to the window's events: a
// click, an arrow key or its access key asks OptionChosen, which selects it
// when the rules allow.
class FormOptionButton final : public QRadioButton {
 public:
  FormOptionButton(const QString& caption, QWidget* parent, std::function<void()> chosen)
      : QRadioButton(caption, parent), chosen_(std::move(chosen)) {}

 protected:
  void nextCheckState() override { chosen_(); }

 private:
  std::function<void()> chosen_;
};

// An event filter on every object of the program, for as long as it lives:
// it sees each event before its receiver does, and keeps it from the
// receiver by returning true.
class ProgramEventFilter final : public QObject {
 public:
  explicit ProgramEventFilter(std::function<bool(QObject*, QEvent*)> filter)
      : filter_(std::move(filter)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override { return filter_(receiver, event); }

 private:
  std::function<bool(QObject*, QEvent*)> filter_;
};

bool InWindow(const QObject* receiver, const QWidget* window) {
  return receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->window() == window;
}

// The user's own input: what a busy window drops.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// The letter or digit of a key pressed with Alt, or 0.
char AccessKeyOf(const QKeyEvent& key) {
  if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
    return static_cast<char>('A' + (key.key() - Qt::Key_A));
  }
  if (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9) {
    return static_cast<char>('0' + (key.key() - Qt::Key_0));
  }
  return 0;
}

// Alt with a key that types or names a letter or digit: never text. AltGr
// is no Alt to Qt: it types the characters that layouts put on it.
bool IsAltKey(const QKeyEvent& key) {
  if (!(key.modifiers() & Qt::AltModifier)) return false;
  return AccessKeyOf(key) != 0 || (!key.text().isEmpty() && key.text().front().isPrint());
}

// A command button that hands Enter and the keypad's Enter to the window's
// events when it has the focus, which press it, as in every dialog of the
// desktop.
class FormButton final : public QPushButton {
 public:
  FormButton(const QString& caption, QWidget* parent, std::function<void()> enter)
      : QPushButton(caption, parent), enter_(std::move(enter)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
      return QPushButton::keyPressEvent(event);
    }
    event->accept();
    if (!PressRepeats(*event)) enter_();
  }

 private:
  std::function<void()> enter_;
};

}  // namespace

QtForm::QtForm(const FormSpec& form, FormHandlers& handlers, WindowRole role)
    : form_(form),
      events_(form, handlers, *this, *this),
      dispatcher_(QAbstractEventDispatcher::instance()) {
  WatchHeldKeys();
  if (role == WindowRole::kModal) {
    window_ = std::make_unique<FormDialog>(events_);
  } else {
    window_ = std::make_unique<FormWindow>(events_);
  }
  window_->setObjectName(FromUtf8(form.name));
  window_->setWindowTitle(FromUtf8(form.caption));
  window_->setFixedSize(TwipsToPixels(form.client_width), TwipsToPixels(form.client_height));
  if (form.has_icon) window_->setWindowIcon(ProgramIcon());

  controls_.reserve(form.controls.size());
  for (std::size_t id = 0; id < form.controls.size(); ++id) {
    controls_.push_back(Build(form.controls[id], static_cast<int>(id)));
  }

  QWidget* previous = nullptr;
  for (std::size_t id = 0; id < form.controls.size(); ++id) {
    const ControlSpec& control = form.controls[id];
    if (!TakesFocus(control.kind)) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, controls_[id]);
    previous = controls_[id];
    // A label's access key moves the focus to the control that follows it.
    for (std::size_t before = id; before-- > 0 && !TakesFocus(form.controls[before].kind);) {
      if (form.controls[before].kind == ControlKind::kLabel) {
        static_cast<QLabel*>(controls_[before])->setBuddy(controls_[id]);
      }
    }
  }
  access_keys_ = std::make_unique<ProgramEventFilter>([this](QObject* receiver, QEvent* event) {
    return InWindow(receiver, window_.get()) && AltKeyPressed(event);
  });
}

// Alt and a key act at once, on the key press, once for every press, on the
// texts the boxes show at that moment. They never reach Qt's mnemonics,
// which play a press animation and click 100 ms later, on whatever the boxes
// hold by then, merge presses that come faster, and take Alt+Shift+W for
// another key than Alt+W.
bool QtForm::AltKeyPressed(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
    return false;
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (!IsAltKey(*key)) return false;
  // Taken as an override, the key is sent on as a key press, to here,
  // instead of to Qt's shortcuts.
  event->accept();
  if (event->type() == QEvent::ShortcutOverride || PressRepeats(*key) || !events_.TakesInput() ||
      (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    return true;
  }
  const int target = AccessKeyTarget(form_, AccessKeyOf(*key));
  if (target == kNoControl) return true;
  controls_[target]->setFocus(Qt::ShortcutFocusReason);
  events_.Clicked(target);
  return true;
}

QtForm::~QtForm() = default;

QWidget* QtForm::Build(const ControlSpec& control, int id) {
  QWidget* parent = control.container == kInWindow ? window_.get() : controls_[control.container];
  const QString caption = FromUtf8(control.caption);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(caption, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::kTextBox: {
      auto* box = new QLineEdit(parent);
      // The box's own limit would cut a paste silently; BoxText cuts it.
      box->setMaxLength(std::numeric_limits<int>::max());
      auto* text = new BoxText(box);
      box->setValidator(text);
      QObject::connect(box, &QLineEdit::textEdited, [this, id, text] {
        if (text->TakeCut()) events_.TextCut(id);
      });
      widget = box;
      break;
    }
    case ControlKind::kFrame:
      widget = new QGroupBox(caption, parent);
      break;
    case ControlKind::kOptionButton: {
      auto* option =
          new FormOptionButton(caption, parent, [this, id] { events_.OptionChosen(id); });
      widget = option;
      break;
    }
    case ControlKind::kCommandButton: {
      auto* button = new FormButton(caption, parent, [this, id] { events_.EnterPressed(id); });
      button->setAutoDefault(false);
      button->setDefault(id == form_.default_button);
      QObject::connect(button, &QPushButton::clicked, [this, id] { events_.Pressed(id); });
      widget = button;
      break;
    }
    case ControlKind::kImage: {
      auto* image = new QLabel(parent);
      image->setPixmap(ProgramIcon().pixmap(PixelRect(control.position).size()));
      widget = image;
      break;
    }
  }
  widget->setObjectName(FromUtf8(control.name));
  QRect geometry = PixelRect(control.position);
  // A label grows to the right rather than cut its caption, whatever font
  // the desktop provides.
  if (control.kind == ControlKind::kLabel) {
    geometry.setWidth(std::max(geometry.width(), widget->sizeHint().width()));
  }
  widget->setGeometry(geometry);
  return widget;
}

void QtForm::Show() {
  expected_frame_ = ExpectedFrameMargins(window_.get());
  events_.Load();
  window_->show();
  // The focus starts in the first control of the tab order that takes it.
  for (std::size_t id = 0; id < form_.controls.size(); ++id) {
    if (TakesFocus(form_.controls[id].kind)) {
      controls_[id]->setFocus();
      break;
    }
  }
}

void QtForm::ShowModalAndWait() {
  auto* dialog = qobject_cast<QDialog*>(window_.get());
  expected_frame_ = ExpectedFrameMargins(window_.get());
  events_.Load();
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->exec();
}

std::string QtForm::Text(int control) const {
  return static_cast<QLineEdit*>(controls_[control])->text().toStdString();
}

void QtForm::SetText(int control, std::string_view text) {
  static_cast<QLineEdit*>(controls_[control])->setText(FromUtf8(text));
}

bool QtForm::IsSelected(int control) const {
  return static_cast<QRadioButton*>(controls_[control])->isChecked();
}

void QtForm::Select(int control) {
  auto* option = static_cast<QRadioButton*>(controls_[control]);
  const QSignalBlocker quiet(option);
  option->setChecked(true);
}

TwipsSize QtForm::ScreenSize() const {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  return {static_cast<float>(screen.width() * kTwipsPerPixel),
          static_cast<float>(screen.height() * kTwipsPerPixel)};
}

// Asked by the Load handler, before the window is shown, when Qt does not
// know the frame yet.
TwipsSize QtForm::OuterSize() const {
  const QSize outer = window_->size().grownBy(expected_frame_);
  return {static_cast<float>(outer.width() * kTwipsPerPixel),
          static_cast<float>(outer.height() * kTwipsPerPixel)};
}

// Places the inner window where the frame's inside will be: a position
// that includes the frame reaches the window manager with a gravity that it
// reads either way before the window is mapped.
void QtForm::MoveTo(float left, float top) {
  const QPoint outer(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel));
  window_->setGeometry(
      QRect(outer + QPoint(expected_frame_.left(), expected_frame_.top()), window_->size()));
}

void QtForm::ShowFailure(std::string_view message) {
  const QString text = FromUtf8(message);
  QMessageBox box(QMessageBox::Warning, FromUtf8(form_.caption), WithLineBreaks(text),
                  QMessageBox::Ok, window_.get());
  // A key held from before the box opened (Enter on a button that failed)
  // repeats into it: its repeats must not close the box unread.
  const ProgramEventFilter held_keys([&box](QObject* receiver, QEvent* event) {
    return event->type() == QEvent::KeyPress && InWindow(receiver, &box) &&
           PressRepeats(*static_cast<const QKeyEvent*>(event));
  });
  // Quoted box texts and a driver's reasons are shown as they are, never as
  // markup.
  box.setTextFormat(Qt::PlainText);
  // The words can be selected, and Ctrl+C copies them all, as on Windows, so
  // that a user can pass a failure on exactly.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  QShortcut copy(QKeySequence::Copy, &box);
  QObject::connect(&copy, &QShortcut::activated,
                   [&text] { QGuiApplication::clipboard()->setText(text); });
  box.exec();
}

void QtForm::ShowModal(const FormSpec& form, FormHandlers& handlers) {
  QtForm modal(form, handlers, WindowRole::kModal);
  modal.ShowModalAndWait();
}

void QtForm::Close() {
  if (auto* dialog = qobject_cast<QDialog*>(window_.get())) {
    dialog->done(QDialog::Accepted);
  } else {
    static_cast<FormWindow*>(window_.get())->CloseNow();
  }
}

void QtForm::EndProgram() { QCoreApplication::exit(0); }

void QtForm::RunLongCall(const std::function<void()>& call) { events_.RunLongCall(call); }

void QtForm::Wake() { dispatcher_->wakeUp(); }

void QtForm::WhileBusy(const std::function<bool()>& ended) {
  // Installed last, so seen first by every event. A key taken as an
  // override reaches no shortcut either.
  const ProgramEventFilter dropped([](QObject*, QEvent* event) {
    if (!IsUserInput(event->type())) return false;
    event->accept();
    return true;
  });
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  while (!ended()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // What reached the program by the end of the call was made during it.
  QCoreApplication::processEvents();
  QGuiApplication::restoreOverrideCursor();
}

void ApplyProgramLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  QApplication::setFont(font);
}

}  // namespace brimo::ui
