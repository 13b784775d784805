#include "bench_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <optional>

#include "bench_texts.h"
#include "bench_widgets.h"
#include "space_watcher.h"

namespace brimo::bench {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Text(const char* text) { return QString::fromUtf8(text); }

constexpr std::chrono::milliseconds kPausedLookAgain{250};
constexpr int kBankColumns = 16;
constexpr int kBankRows = static_cast<int>(sizeof(MachineState::register_bank)) / kBankColumns;

QString TerminalCaption(const MachineState& machine) {
  char caption[160];
  std::snprintf(caption, sizeof caption, text::kTerminal,
                zkbrimo::simulated::UartLineSettings(machine).c_str());
  return Text(caption);
}

}  // namespace

BenchWindow::BenchWindow(std::unique_ptr<zkbrimo::simulated::IoSpace> space)
    : space_(std::move(space)),
      opening_notice_(space_->TakeNotice()),
      state_(std::make_unique<SpaceState>()) {
  setWindowTitle(Text(space_->shared() ? text::kTitle : text::kTitlePrivate));
  auto* layout = new QVBoxLayout(this);

  space_label_ = new QLabel(this);
  space_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(space_label_);

  auto* devices = new QHBoxLayout;
  auto* parallel = new QGroupBox(Text(text::kParallel), this);
  auto* parallel_layout = new QVBoxLayout(parallel);
  lamps_ = new LampRow(parallel);
  parallel_label_ = new QLabel(parallel);
  parallel_layout->addWidget(lamps_);
  parallel_layout->addWidget(parallel_label_);
  devices->addWidget(parallel);

  auto* post = new QGroupBox(Text(text::kPost), this);
  auto* post_layout = new QVBoxLayout(post);
  post_code_ = new PostCodeDisplay(post);
  post_layout->addWidget(post_code_, 0, Qt::AlignCenter);
  devices->addWidget(post);

  auto* clock = new QGroupBox(Text(text::kClock), this);
  auto* clock_layout = new QVBoxLayout(clock);
  clock_label_ = new QLabel(clock);
  clock_label_->setAccessibleName(Text(text::kClock));
  // A size of its own, so that a new second redraws the label alone.
  clock_label_->setFixedSize(
      clock_label_->fontMetrics().boundingRect(QStringLiteral("00:00:00  0000-00-00")).size() +
      QSize(8, 4));
  clock_label_->setAlignment(Qt::AlignCenter);
  clock_layout->addWidget(clock_label_, 0, Qt::AlignCenter);
  devices->addWidget(clock);
  layout->addLayout(devices);

  auto* terminal_caption = new QHBoxLayout;
  terminal_label_ = new QLabel(this);
  terminal_status_ = new QLabel(this);
  terminal_caption->addWidget(terminal_label_);
  terminal_caption->addStretch();
  terminal_caption->addWidget(terminal_status_);
  layout->addLayout(terminal_caption);
  terminal_ = new TerminalView(
      screen_,
      [this](const std::string& bytes) {
        receive_watch_.Typed(state_->machine, bytes);
        WithSpace([&] { space_->ReceiveFromLine(bytes, zkbrimo::simulated::IoSpace::kGlance); });
      },
      this);
  terminal_label_->setBuddy(terminal_);
  layout->addWidget(terminal_, 0, Qt::AlignLeft);

  // Below the terminal, what grows with the window: the registers, the
  // CMOS RAM and the register bank in tabs, over the access list.
  auto* lower = new QSplitter(Qt::Vertical, this);
  lower->setChildrenCollapsible(false);
  auto* tabs = new QTabWidget(lower);
  const auto scrolled = [tabs](QWidget* page) {
    auto* area = new QScrollArea(tabs);
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
  };
  auto* registers = new QWidget;
  auto* registers_layout = new QVBoxLayout(registers);
  for (const PanelView& panel :
       RegisterPanels(state_->machine, zkbrimo::simulated::HostNow())) {
    auto* box = new QGroupBox(Text(panel.title), registers);
    auto* box_layout = new QVBoxLayout(box);
    auto* grid = new CellGrid(Text(panel.title), box);
    box_layout->addWidget(grid);
    registers_layout->addWidget(box, 0, Qt::AlignLeft);
    panels_.push_back(grid);
  }
  panel_marks_.resize(panels_.size());
  registers_layout->addStretch();
  tabs->addTab(scrolled(registers), Text(text::kRegistersTab));
  auto* cmos = new QWidget;
  auto* cmos_layout = new QVBoxLayout(cmos);
  cmos_ram_ = new CellGrid(Text(text::kCmosRam).remove(QLatin1Char('&')), cmos);
  cmos_layout->addWidget(cmos_ram_, 0, Qt::AlignLeft);
  cmos_layout->addStretch();
  tabs->addTab(scrolled(cmos), Text(text::kCmosRam));
  register_bank_ = new QTableWidget(kBankRows, kBankColumns, tabs);
  tabs->addTab(register_bank_, Text(text::kRegisterBank));
  register_bank_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  register_bank_->setAccessibleName(Text(text::kRegisterBank).remove(QLatin1Char('&')));
  QStringList column_names, row_names;
  for (int column = 0; column < kBankColumns; ++column) {
    column_names << QString::number(column, 16).toUpper();
  }
  for (int row = 0; row < kBankRows; ++row) {
    row_names << QString::number(zkbrimo::simulated::kRegisterBankFirst + row * kBankColumns, 16)
                     .toUpper();
  }
  register_bank_->setHorizontalHeaderLabels(column_names);
  register_bank_->setVerticalHeaderLabels(row_names);
  register_bank_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (int row = 0; row < kBankRows; ++row) {
    for (int column = 0; column < kBankColumns; ++column) {
      auto* item = new QTableWidgetItem(QStringLiteral("00"));
      item->setTextAlignment(Qt::AlignCenter);
      register_bank_->setItem(row, column, item);
    }
  }

  auto* accesses_page = new QWidget(lower);
  auto* accesses_layout = new QVBoxLayout(accesses_page);
  accesses_layout->setContentsMargins(0, 0, 0, 0);
  auto* accesses_label = new QLabel(Text(text::kAccesses), accesses_page);
  accesses_ = new QPlainTextEdit(accesses_page);
  accesses_notice_ = new QLabel(accesses_page);
  accesses_label->setBuddy(accesses_);
  accesses_->setReadOnly(true);
  // Read by keyboard too, as a screen reader's user does: Ctrl+End goes to
  // the latest entry.
  accesses_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  accesses_->setLineWrapMode(QPlainTextEdit::NoWrap);
  accesses_->setMaximumBlockCount(static_cast<int>(zkbrimo::simulated::kAccessLogSize));
  ShowInListLook(*accesses_, QPalette::Base, QPalette::Text);
  ShowInListLook(*accesses_notice_, QPalette::Window, QPalette::WindowText);
  accesses_->setAccessibleName(Text(text::kAccesses).remove(QLatin1Char('&')));
  // The notice shares the caption's line, so that it never takes room.
  auto* accesses_caption = new QHBoxLayout;
  accesses_caption->addWidget(accesses_label);
  accesses_caption->addWidget(accesses_notice_, 1);
  accesses_notice_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  accesses_notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  accesses_layout->addLayout(accesses_caption);
  accesses_layout->addWidget(accesses_, 1);
  QScrollBar* scroll = accesses_->verticalScrollBar();
  // The list scrolls by its bar, and by keys and its cursor without a word
  // from the bar: both are noted.
  connect(scroll, &QScrollBar::valueChanged, this, [this] { NoteScrolling(); });
  connect(accesses_, &QPlainTextEdit::updateRequest, this, [this] { NoteScrolling(); });
  connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
    if (following_.Following()) scroll->setValue(maximum);
  });
  lower->addWidget(tabs);
  lower->addWidget(accesses_page);
  lower->setStretchFactor(0, 4);
  lower->setStretchFactor(1, 1);
  accesses_notice_->hide();
  layout->addWidget(lower, 1);

  auto* buttons = new QHBoxLayout;
  auto* copy = new QPushButton(Text(text::kCopyAccesses), this);
  auto* clear = new QPushButton(Text(text::kClearTerminal), this);
  auto* exit = new QPushButton(Text(text::kExit), this);
  connect(copy, &QPushButton::clicked, this, [this] { CopyAccesses(); });
  connect(clear, &QPushButton::clicked, this, [this] {
    screen_.Clear();
    terminal_->update();
  });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  buttons->addWidget(copy);
  buttons->addWidget(clear);
  buttons->addStretch();
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  setTabOrder(terminal_, tabs);
  setTabOrder(tabs, accesses_);
  setTabOrder(accesses_, copy);
  setTabOrder(copy, clear);
  setTabOrder(clear, exit);

  // The clock runs on the host's clock; the window shows its seconds, and
  // wakes once a second for them.
  clock_timer_ = new QTimer(this);
  clock_timer_->setSingleShot(true);
  connect(clock_timer_, &QTimer::timeout, this, [this] { ShowTime(); });
  // A changed bit is marked for a moment; the timer runs only while a mark
  // is shown.
  marks_timer_ = new QTimer(this);
  marks_timer_->setSingleShot(true);
  connect(marks_timer_, &QTimer::timeout, this, [this] { ShowTime(); });

  // Watched first, then shown: no change falls between the two.
  Watch();
  Refresh();
  terminal_->setFocus();
}

// The watcher ends before the window's widgets go.
BenchWindow::~BenchWindow() { watcher_.reset(); }

void BenchWindow::Watch() {
  watcher_ = std::make_unique<SpaceWatcher>(*space_, [this] {
    if (refresh_pending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  });
}

// The window's thread only glances at the lock: while another program
// holds the space, the window says so, keeps answering and looks again
// soon. A space whose file was cut short can be neither shown nor used: a
// fresh space takes its place, as the next program would make it, and the
// window says why.
template <typename Use>
bool BenchWindow::WithSpace(Use use) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      use();
      return true;
    } catch (const zkbrimo::simulated::SpaceError& failed) {
      if (failed.kind() == zkbrimo::simulated::SpaceError::Kind::kHeld) {
        ShowPaused(failed.holder());
        return false;
      }
      watcher_.reset();
      space_ = zkbrimo::simulated::IoSpace::OpenUserSpace();
      opening_notice_ = space_->TakeNotice();
      if (opening_notice_.empty()) opening_notice_ = failed.what();
      Watch();
    }
  }
  return false;
}

void BenchWindow::ShowPaused(const zkbrimo::simulated::SpaceHolder& holder) {
  char paused[160];
  std::snprintf(paused, sizeof paused, holder.stopped ? text::kPausedStopped : text::kPausedBusy,
                holder.program.c_str(), static_cast<int>(holder.pid));
  space_label_->setText(Text(paused));
  QTimer::singleShot(kPausedLookAgain, this, [this] { Refresh(); });
}

void BenchWindow::Refresh() {
  refresh_pending_.store(false);
  if (!WithSpace([this] { space_->CopyState(*state_, zkbrimo::simulated::IoSpace::kGlance); })) {
    return;
  }
  const MachineState& machine = state_->machine;
  space_label_->setText(
      Text(SpaceText(space_->shared(), space_->where(), opening_notice_, state_->lock_recoveries)));
  lamps_->Show(LitLamps(machine));
  parallel_label_->setText(Text(ParallelText(machine)));
  post_code_->Show(machine.post_code);
  terminal_label_->setText(TerminalCaption(machine));
  terminal_status_->setText(Text(receive_watch_.Status(machine)));
  if (screen_.Follow(*state_)) terminal_->update();
  for (int n = 0; n < kBankRows * kBankColumns; ++n) {
    const QString shown = QStringLiteral("%1").arg(machine.register_bank[n], 2, 16,
                                                   QLatin1Char('0')).toUpper();
    QTableWidgetItem* item = register_bank_->item(n / kBankColumns, n % kBankColumns);
    if (item->text() != shown) item->setText(shown);
  }
  ShowAccesses();
  ShowTime();
}

void BenchWindow::ShowAccesses() {
  // Started afresh since the last look: even when the fresh space has had
  // more accesses since than were shown, none of those shown is its.
  if (state_->resets != resets_shown_) {
    accesses_->clear();
    accesses_shown_ = 0;
    resets_shown_ = state_->resets;
  }
  const std::vector<std::string> lines = NewAccessLines(*state_, accesses_shown_);
  appending_ = true;
  for (const std::string& line : lines) accesses_->appendPlainText(Text(line));
  appending_ = false;
  QScrollBar* scroll = accesses_->verticalScrollBar();
  if (following_.Following()) scroll->setValue(scroll->maximum());
  accesses_shown_ = state_->access_total;
  following_.Arrived(lines.size());
  ShowAccessesNotice();
}

// Whether the user left the list at its end; not while lines are added.
void BenchWindow::NoteScrolling() {
  if (appending_) return;
  // At its end when its last line is in sight: the bar may go one line
  // further.
  const QTextCursor bottom =
      accesses_->cursorForPosition(QPoint(0, accesses_->viewport()->height() - 1));
  following_.Scrolled(bottom.blockNumber() >= accesses_->document()->blockCount() - 1);
  ShowAccessesNotice();
}

// Shown only when there is something to say, so that it takes no room
// otherwise.
void BenchWindow::ShowAccessesNotice() {
  const QString notice = Text(following_.Notice());
  accesses_notice_->setText(notice);
  accesses_notice_->setVisible(!notice.isEmpty());
}

void BenchWindow::ShowTime() {
  const zkbrimo::simulated::HostTime now = zkbrimo::simulated::HostNow();
  const auto steady = ChangeMarks::Clock::now();
  const MachineState& machine = state_->machine;
  clock_label_->setText(Text(ClockText(machine, now)));
  const std::vector<PanelView> panels = RegisterPanels(machine, now);
  std::optional<ChangeMarks::Clock::time_point> fades;
  const auto fading = [&fades, steady](const ChangeMarks& marks) {
    const auto at = marks.Fades(steady);
    if (at && (!fades || *at < *fades)) fades = at;
  };
  for (std::size_t n = 0; n < panels.size(); ++n) {
    panel_marks_[n].Note(PanelValues(panels[n]), steady);
    panels_[n]->Show(PanelLines(panels[n], panel_marks_[n], steady), PanelSpoken(panels[n]));
    fading(panel_marks_[n]);
  }
  const std::vector<std::uint8_t> cmos = CmosBytes(machine, now);
  cmos_marks_.Note(cmos, steady);
  cmos_ram_->Show(CmosLines(cmos, cmos_marks_, steady), CmosSpoken(cmos));
  fading(cmos_marks_);
  if (fades) {
    marks_timer_->start(std::chrono::ceil<std::chrono::milliseconds>(*fades - steady));
  }
  clock_timer_->start(1000 - now.microseconds / 1000);
}

void BenchWindow::CopyAccesses() {
  QApplication::clipboard()->setText(accesses_->toPlainText() + QLatin1Char('\n'));
}

}  // namespace brimo::bench
