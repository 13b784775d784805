#include "ui/qt/qt_form.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>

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

// A modal window. Esc and the close box press its cancel button, so that
// its handlers decide what closing means; without one they just close it.
class FormDialog final : public QDialog {
 public:
  explicit FormDialog(std::function<void()> cancel)
      : QDialog(nullptr, Qt::Dialog | kFixedWindowHints), cancel_(std::move(cancel)) {}
  void reject() override { cancel_(); }

 private:
  std::function<void()> cancel_;
};

}  // namespace

QtForm::QtForm(const FormSpec& form, FormHandlers& handlers, WindowRole role)
    : form_(form), handlers_(handlers) {
  if (role == WindowRole::kModal) {
    window_ = std::make_unique<FormDialog>([this] {
      if (form_.cancel_button != kNoControl) {
        handlers_.Clicked(*this, form_.cancel_button);
      } else {
        Close();
      }
    });
  } else {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | kFixedWindowHints);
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
    case ControlKind::kTextBox:
      widget = new QLineEdit(parent);
      break;
    case ControlKind::kFrame:
      widget = new QGroupBox(caption, parent);
      break;
    case ControlKind::kOptionButton: {
      auto* option = new QRadioButton(caption, parent);
      // Only a change of selection is an event: the Hex conversion must not
      // run again on text it produced itself.
      QObject::connect(option, &QRadioButton::toggled, [this, id](bool selected) {
        if (selected) handlers_.Selected(*this, id);
      });
      widget = option;
      break;
    }
    case ControlKind::kCommandButton: {
      auto* button = new QPushButton(caption, parent);
      button->setAutoDefault(false);
      button->setDefault(id == form_.default_button);
      QObject::connect(button, &QPushButton::clicked,
                       [this, id] { handlers_.Clicked(*this, id); });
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
  handlers_.Load(*this);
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
  handlers_.Load(*this);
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

TwipsSize QtForm::OuterSize() const {
  const QSize outer = window_->frameGeometry().size();
  return {static_cast<float>(outer.width() * kTwipsPerPixel),
          static_cast<float>(outer.height() * kTwipsPerPixel)};
}

void QtForm::MoveTo(float left, float top) {
  window_->move(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel));
}

void QtForm::ShowFailure(std::string_view message) {
  QMessageBox box(QMessageBox::Warning, FromUtf8(form_.caption), FromUtf8(message),
                  QMessageBox::Ok, window_.get());
  // The words can be selected, and Ctrl+C copies them all, as on Windows, so
  // that a user can pass a failure on exactly.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  QShortcut copy(QKeySequence::Copy, &box);
  QObject::connect(&copy, &QShortcut::activated,
                   [&box] { QGuiApplication::clipboard()->setText(box.text()); });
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
    window_->close();
  }
}

void QtForm::EndProgram() { QCoreApplication::exit(0); }

void ApplyProgramLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  QApplication::setFont(font);
}

}  // namespace brimo::ui
