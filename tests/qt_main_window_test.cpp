// The main window as the user meets it: real Qt widgets in a real X server,
// reaching a test driver through the real library binding.
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/recording_driver.h"
#include "port/port_driver.h"
#include "ui/about_box.h"
#include "ui/main_window.h"
#include "ui/qt/leak_check.h"
#include "ui/qt/qt_form.h"

using namespace brimo::ui;
using namespace brimo::ui::form_main;

class MainWindowQtTest : public QObject {
  Q_OBJECT

 private:
  struct Shown {
    QString title;
    QString text;
    QString rendered;  // what the box's label draws, markup taken away
    QSize size;
  };

  QLineEdit* box(int id) const { return static_cast<QLineEdit*>(form->control(id)); }
  QRadioButton* option(int id) const { return static_cast<QRadioButton*>(form->control(id)); }
  QWidget* focused() const { return QApplication::focusWidget(); }

  // Answers the message box that the next action opens, and tells what it
  // said.
  std::shared_ptr<std::optional<Shown>> AnswerNextMessageBox(
      std::function<void()> while_open = [] {}) {
    auto shown = std::make_shared<std::optional<Shown>>();
    QTimer::singleShot(0, [shown, while_open] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      label->setSelection(0, static_cast<int>(label->text().size()));
      // The places where a long word may break are not drawn.
      const QString rendered = label->selectedText()
                                   .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                                   .remove(QChar(0x200B));
      *shown = Shown{box->windowTitle(), box->text(), rendered, box->frameGeometry().size()};
      while_open();
      box->accept();
    });
    return shown;
  }

  // Whether the window's outer frame stands in the middle of the screen,
  // within a pixel, by the time the window manager (if there is one) has
  // framed it.
  static bool BecomesCentred(QWidget* window) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto centred = [&] {
      const QRect frame = window->frameGeometry();
      return std::abs(2 * frame.left() + frame.width() - screen.width()) <= 2 &&
             std::abs(2 * frame.top() + frame.height() - screen.height()) <= 2;
    };
    if (QTest::qWaitFor(centred, 2000)) return true;
    qWarning() << window->objectName() << "frame" << window->frameGeometry() << "on a screen of"
               << screen.size();
    return false;
  }

  void ClickThroughWindowSystem(int control) {
    QWidget* widget = form->control(control);
    QTest::mouseClick(form->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(form->window(), widget->rect().center()));
  }

  // Opens the About box; while it is open, inspects it, tries the
  // main window, and closes the box with the given action.
  struct AboutShowing {
    bool centred = false;
    QSize size;
    bool icon_shown = false;
    bool window_icon = true;
  };
  AboutShowing ShowAboutAndClose(const std::function<void(QDialog*)>& close) {
    AboutShowing showing;
    QTimer::singleShot(0, [&] {
      auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (about == nullptr) return;
      showing.centred = QTest::qWaitForWindowActive(about) && BecomesCentred(about);
      showing.size = about->size();
      showing.window_icon = !about->windowIcon().isNull();
      const auto* image = about->findChild<QLabel*>(QStringLiteral("Image1"));
      showing.icon_shown = image != nullptr && image->pixmap().size() == QSize(32, 32);
      QCOMPARE(about->windowTitle(), QStringLiteral("About Brimo"));
      // The main window takes no input meanwhile. Clicks go through the
      // window system, which is where modality blocks them.
      for (const int control : {kOnRead, kOptionDec, kOnExit}) ClickThroughWindowSystem(control);
      close(about);
    });
    QTest::mouseClick(form->control(kOnAbout), Qt::LeftButton);
    return showing;
  }

  std::unique_ptr<RecordingDriverControl> recording;
  std::unique_ptr<brimo::port::LibraryPortDriver> driver;
  std::unique_ptr<MainWindow> handlers;
  std::unique_ptr<QtForm> form;

 private slots:
  void initTestCase() {
    ApplyProgramLook();
    CheckLeaksAsQtEnds();
  }

  void init() {
    recording = std::make_unique<RecordingDriverControl>(RECORDING_DRIVER);
    driver = std::make_unique<brimo::port::LibraryPortDriver>(RECORDING_DRIVER);
    handlers = std::make_unique<MainWindow>(*driver);
    form = std::make_unique<QtForm>(kSpec, *handlers);
    form->Show();
    // There is no window manager to activate the window.
    form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->window()));
  }

  void cleanup() {
    form.reset();
    handlers.reset();
    driver.reset();
    recording.reset();
  }

  void startsCentredWithPort300InHexAndTheFocusInTheAddressBox() {
    QVERIFY(BecomesCentred(form->window()));
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H300"));
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&H0"));
    QVERIFY(option(kOptionByte)->isChecked());
    QVERIFY(option(kOptionHex)->isChecked());
    QCOMPARE(focused(), box(kTextAddr));
    QVERIFY(recording->Calls().empty());
  }

  void isAFixedWindowLaidOutInTwips() {
    QWidget* window = form->window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Doredi - Zaru V/O Veda (VB)"));
    QCOMPARE(window->size(), QSize(245, 181));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    const QList<QSize> icon_sizes = window->windowIcon().availableSizes();
    QVERIFY(icon_sizes.contains(QSize(16, 16)));
    QVERIFY(icon_sizes.contains(QSize(32, 32)));
    // Twips not divisible by 15 round to the nearest pixel.
    QCOMPARE(form->control(kTextValue)->geometry(), QRect(48, 48, 81, 19));
    QCOMPARE(form->control(kFrame2)->geometry(), QRect(8, 80, 145, 81));
    QCOMPARE(form->control(kOnRead)->parentWidget(), form->control(kFrame2));
    QCOMPARE(form->control(kOnRead)->geometry(), QRect(72, 16, 65, 25));
    QCOMPARE(form->control(kOptionDec)->parentWidget(), form->control(kFrame1));
  }

  // Tab visits each group of options at its selected option, as arrow keys
  // move within a group.
  void tabVisitsTheControlsInTableOrder() {
    const QList<QWidget*> expected = {box(kTextValue),         option(kOptionHex),
                                      option(kOptionByte),     form->control(kOnRead),
                                      form->control(kOnWrite), form->control(kOnExit),
                                      form->control(kOnAbout), box(kTextAddr)};
    for (QWidget* next : expected) {
      QTest::keyClick(focused(), Qt::Key_Tab);
      QCOMPARE(focused(), next);
    }
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), form->control(kOnAbout));
  }

  // An access key acts at once, on the key press, on what the boxes show at
  // that moment, once for every press.
  void accessKeysActAtOnceOnTheirControls() {
    QTest::keyClick(form->window(), Qt::Key_V, Qt::AltModifier);
    QCOMPARE(focused(), box(kTextValue));
    QTest::keyClick(form->window(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(focused(), box(kTextAddr));
    QTest::keyClick(form->window(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(option(kOptionDec)->isChecked());
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("768"));
    QCOMPARE(focused(), option(kOptionDec));
    QTest::keyClick(form->window(), Qt::Key_H, Qt::AltModifier);
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H300"));
    QTest::keyClick(form->window(), Qt::Key_O, Qt::AltModifier);
    QVERIFY(option(kOptionWord)->isChecked());
    QTest::keyClick(form->window(), Qt::Key_D, Qt::AltModifier);
    QVERIFY(option(kOptionDword)->isChecked());
    QTest::keyClick(form->window(), Qt::Key_B, Qt::AltModifier);
    QVERIFY(option(kOptionByte)->isChecked());

    recording->AnswerReads(0xA5);
    QTest::keyClick(form->window(), Qt::Key_R, Qt::AltModifier);
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&HA5"));
    box(kTextValue)->setText(QStringLiteral("&H55"));
    QTest::keyClick(form->window(), Qt::Key_W, Qt::AltModifier);
    box(kTextAddr)->setText(QStringLiteral("&H378"));
    for (int press = 0; press < 3; ++press) {
      QTest::keyClick(form->window(), Qt::Key_W, Qt::AltModifier);
    }
    const std::vector<RecordedCall> expected = {{"ZkPortReadPortUchar", 0x300, 0},
                                                {"ZkPortWritePortUchar", 0x300, 0x55},
                                                {"ZkPortWritePortUchar", 0x378, 0x55},
                                                {"ZkPortWritePortUchar", 0x378, 0x55},
                                                {"ZkPortWritePortUchar", 0x378, 0x55}};
    QCOMPARE(recording->Calls(), expected);
  }

  // Shift held from typing does not change the access key, and Alt with a
  // key that is no access key types nothing into the box that has the
  // focus.
  void altWithAKeyIsItsAccessKeyOrNothing() {
    box(kTextValue)->setText(QStringLiteral("&HF"));
    box(kTextValue)->setFocus();
    QTest::keyClick(box(kTextValue), Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(focused(), form->control(kOnWrite));
    box(kTextValue)->setFocus();
    for (const Qt::Key key : {Qt::Key_E, Qt::Key_2, Qt::Key_Comma}) {
      QTest::keyClick(box(kTextValue), key, Qt::AltModifier);
      QTest::keyClick(box(kTextValue), key, Qt::AltModifier | Qt::ShiftModifier);
    }
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&HF"));
    QCOMPARE(focused(), box(kTextValue));
    const std::vector<RecordedCall> expected = {{"ZkPortWritePortUchar", 0x300, 0xF}};
    QCOMPARE(recording->Calls(), expected);
  }

  // A call longer than a moment shows the wait cursor, and what the user
  // clicks or presses until it ends is dropped.
  void aSlowAccessShowsTheWaitCursorAndDropsInputMeanwhile() {
    recording->TakeMilliseconds(700);
    std::optional<Qt::CursorShape> cursor_meanwhile;
    QTimer::singleShot(400, [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      if (cursor != nullptr) cursor_meanwhile = cursor->shape();
      QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
      QTest::keyClick(form->window(), Qt::Key_W, Qt::AltModifier);
      QTest::keyClick(box(kTextAddr), Qt::Key_9);
      QTest::mouseClick(option(kOptionDec), Qt::LeftButton);
    });
    QTest::mouseClick(form->control(kOnWrite), Qt::LeftButton);
    QCOMPARE(cursor_meanwhile, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    const std::vector<RecordedCall> expected = {{"ZkPortWritePortUchar", 0x300, 0}};
    QCOMPARE(recording->Calls(), expected);
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H300"));
    QVERIFY(option(kOptionHex)->isChecked());
    // Then the window takes input again.
    recording->TakeMilliseconds(0);
    QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
    QCOMPARE(recording->Calls().size(), std::size_t{2});
  }

  void readAndWriteGoThroughTheBoundDriver() {
    box(kTextAddr)->setText(QStringLiteral("888"));
    QTest::mouseClick(option(kOptionWord), Qt::LeftButton);
    recording->AnswerReads(0xFFFF);
    QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("888"));
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&HFFFF"));
    QTest::mouseClick(option(kOptionDec), Qt::LeftButton);
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("-1"));
    QTest::mouseClick(form->control(kOnWrite), Qt::LeftButton);
    QCOMPARE(recording->Calls().back(), (RecordedCall{"ZkPortWritePortUshort", 888, 0xFFFF}));
  }

  // Hex is not idempotent on text it did not produce: "65535" becomes
  // "&HFFFF", which a second Hex would make "&HFFFFFFFF".
  void clickingTheSelectedFormatAgainConvertsNothing() {
    box(kTextValue)->setText(QStringLiteral("65535"));
    QTest::mouseClick(option(kOptionHex), Qt::LeftButton);
    QTest::keyClick(form->window(), Qt::Key_H, Qt::AltModifier);
    QTest::keyClick(option(kOptionHex), Qt::Key_Space);
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("65535"));
  }

  void aRefusedWriteShowsAMessageAndWritesNothing() {
    box(kTextValue)->setText(QStringLiteral("256"));
    const auto shown = AnswerNextMessageBox();
    QTest::mouseClick(form->control(kOnWrite), Qt::LeftButton);
    QVERIFY(shown->has_value());
    QCOMPARE((*shown)->title, QStringLiteral("Doredi - Zaru V/O Veda (VB)"));
    QCOMPARE((*shown)->text,
             QStringLiteral("The value \"256\" does not fit a byte write (-256 to 255); nothing "
                            "was written."));
    QVERIFY(recording->Calls().empty());
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("256"));
  }

  // Enter held on the button whose write failed repeats into the message
  // box: the repeats leave it open, a new press closes it.
  void aMessageBoxIgnoresTheRepeatsOfAHeldKey() {
    box(kTextValue)->setText(QStringLiteral("256"));
    bool open_after_repeats = false;
    const auto shown = AnswerNextMessageBox([&] {
      QWidget* box = QApplication::activeModalWidget();
      auto* ok = box->findChild<QPushButton*>();
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(ok, &repeat);
      }
      open_after_repeats = box->isVisible();
      QTest::keyClick(ok, Qt::Key_Return);
    });
    form->control(kOnWrite)->setFocus();
    QTest::keyClick(form->control(kOnWrite), Qt::Key_Return);
    QVERIFY(shown->has_value());
    QVERIFY(open_after_repeats);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  void aFailedReadShowsTheDriversReasonAndKeepsTheValueBox() {
    box(kTextValue)->setText(QStringLiteral("&H12"));
    recording->FailNextCall("no permission for port &H300");
    const auto shown = AnswerNextMessageBox();
    QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
    QVERIFY(shown->has_value());
    QVERIFY((*shown)->text.startsWith(
        QStringLiteral("The byte read of port &H300 failed: no permission for port &H300.")));
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&H12"));
    // The program goes on: the next read works.
    recording->AnswerReads(0x34);
    QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
    QCOMPARE(box(kTextValue)->text(), QStringLiteral("&H34"));
  }

  // Neither a typed value nor a driver's reason is ever markup, and a
  // runaway reason keeps the box on the screen.
  void messageBoxesShowTextLiterally() {
    box(kTextValue)->setText(QStringLiteral("1e9<s>x"));
    auto shown = AnswerNextMessageBox();
    QTest::mouseClick(form->control(kOnWrite), Qt::LeftButton);
    QVERIFY(shown->has_value());
    QCOMPARE((*shown)->rendered,
             QStringLiteral("The value \"1e9<s>x\" is read only in part: reading stops at "
                            "character 4, \"<\", so it would read as 1000000000. A number is "
                            "read whole: digits, with a sign, a point and an exponent, or &H or "
                            "&O and digits, with nothing after them but blanks; nothing was "
                            "written."));

    // Without a blank, a long reason still breaks into lines.
    const std::string reason = "<h1>Refused</h1><img src=\"x.png\"><a href=\"x\">see</a>" +
                               std::string(100000, 'x');
    recording->FailNextCall(reason.c_str());
    shown = AnswerNextMessageBox();
    QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
    QVERIFY(shown->has_value());
    QVERIFY((*shown)->rendered.startsWith(QStringLiteral(
        "The byte read of port &H300 failed: <h1>Refused</h1><img src=\"x.png\">")));
    QVERIFY((*shown)->rendered.endsWith(
        QStringLiteral("x...\n\nThe Value box was left as it was.")));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QVERIFY((*shown)->size.height() <= screen.height());
    // A box that cannot break its lines grows to the width of the screen and
    // cuts them there.
    QVERIFY((*shown)->size.width() < screen.width());
  }

  // What the user presses or clicks while a failure message is open, even
  // if it reached the main window first, runs nothing.
  void nothingRunsWhileAFailureMessageIsOpen() {
    bool about_opened = false;
    // Closes an About box that should never have opened.
    QTimer::singleShot(2000, [&] {
      if (auto* about = QApplication::activeModalWidget(); about != nullptr &&
                                                           about->windowTitle() == "About Brimo") {
        about_opened = true;
        about->close();
      }
    });
    box(kTextValue)->setText(QStringLiteral("256"));
    bool focus_kept = false;
    const auto shown = AnswerNextMessageBox([&] {
      QWidget* focus = form->window()->focusWidget();
      QTest::keyClick(form->window(), Qt::Key_U, Qt::AltModifier);
      QTest::keyClick(form->window(), Qt::Key_R, Qt::AltModifier);
      QTest::keyClick(form->window(), Qt::Key_C, Qt::AltModifier);
      // Nor do the access keys move the focus behind the box.
      focus_kept = form->window()->focusWidget() == focus;
      QTest::mouseClick(form->control(kOnRead), Qt::LeftButton);
      QTest::mouseClick(option(kOptionDec), Qt::LeftButton);
    });
    QTest::mouseClick(form->control(kOnWrite), Qt::LeftButton);
    QVERIFY(shown->has_value());
    QVERIFY(!about_opened);
    QVERIFY(recording->Calls().empty());
    QVERIFY(option(kOptionHex)->isChecked());
    QVERIFY(!option(kOptionDec)->isChecked());
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H300"));
    QVERIFY(focus_kept);
  }

  // The number rules ignore them; drawn, a tab would push digits out of
  // sight.
  void pastedTabsAndLineFeedsShowAsBlanks() {
    QGuiApplication::clipboard()->setText(QStringLiteral("&H3\t78\n"));
    box(kTextAddr)->selectAll();
    box(kTextAddr)->paste();
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H3 78 "));
  }

  // Beyond the box's own default of 32767 characters a paste is taken whole;
  // beyond 100000 its end is cut off, and a message says so.
  void aLongPasteIsTakenWholeOrCutWithAMessage() {
    const QString pasted = QStringLiteral("&H") + QString(40000, QLatin1Char('0')) +
                           QStringLiteral("378");
    QGuiApplication::clipboard()->setText(pasted);
    box(kTextAddr)->selectAll();
    box(kTextAddr)->paste();
    QCOMPARE(box(kTextAddr)->text(), pasted);

    QGuiApplication::clipboard()->setText(QString(150000, QLatin1Char('9')));
    const auto shown = AnswerNextMessageBox();
    box(kTextValue)->selectAll();
    QTest::keyClick(box(kTextValue), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(shown->has_value());
    QCOMPARE((*shown)->text, QStringLiteral("The Value box holds at most 100000 characters; the "
                                            "end of what was pasted was cut off."));
    QCOMPARE(box(kTextValue)->text(), QString(100000, QLatin1Char('9')));
  }

  void aboutIsModalAndCentredOnEveryShowing() {
    const auto click_ok = [](QDialog* about) {
      QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("OnOK")), Qt::LeftButton);
    };
    const AboutShowing first = ShowAboutAndClose([&](QDialog* about) {
      about->move(10, 10);  // as a user drags it away
      click_ok(about);
    });
    QVERIFY(first.centred);
    QCOMPARE(first.size, QSize(368, 126));
    QVERIFY(first.icon_shown);
    QVERIFY(!first.window_icon);
    QVERIFY(ShowAboutAndClose(click_ok).centred);
    QVERIFY(ShowAboutAndClose([](QDialog* about) {
              QTest::keyClick(about, Qt::Key_Return);
            }).centred);
    QVERIFY(ShowAboutAndClose([](QDialog* about) {
              QTest::keyClick(about, Qt::Key_Escape);
            }).centred);
    QVERIFY(recording->Calls().empty());
    QVERIFY(option(kOptionHex)->isChecked());
    QCOMPARE(box(kTextAddr)->text(), QStringLiteral("&H300"));
    // The same clicks reach the main window once the box is closed.
    ClickThroughWindowSystem(kOnRead);
    QCOMPARE(recording->Calls().size(), std::size_t{1});
  }
};

QTEST_MAIN(MainWindowQtTest)
#include "qt_main_window_test.moc"
