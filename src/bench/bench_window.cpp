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
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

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
      clock_label_->fontMetrics().boundingRect(QStringLiteral("00:00  0000-00-00")).size() +
      QSize(8, 4));
  clock_label_->setAlignment(Qt::AlignCenter);
  clock_layout->addWidget(clock_label_, 0, Qt::AlignCenter);
  devices->addWidget(clock);
  layout->addLayout(devices);

  terminal_label_ = new QLabel(this);
  layout->addWidget(terminal_label_);
  terminal_ = new TerminalView(
      screen_,
      [this](const std::string& bytes) {
        WithSpace([&] { space_->ReceiveFromLine(bytes, zkbrimo::simulated::IoSpace::kGlance); });
      },
      this);
  terminal_label_->setBuddy(terminal_);
  layout->addWidget(terminal_, 0, Qt::AlignLeft);

  auto* bank_label = new QLabel(Text(text::kRegisterBank), this);
  register_bank_ = new QTableWidget(kBankRows, kBankColumns, this);
  bank_label->setBuddy(register_bank_);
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
  register_bank_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  register_bank_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  register_bank_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int row = 0; row < kBankRows; ++row) {
    for (int column = 0; column < kBankColumns; ++column) {
      auto* item = new QTableWidgetItem(QStringLiteral("00"));
      item->setTextAlignment(Qt::AlignCenter);
      register_bank_->setItem(row, column, item);
    }
  }
  register_bank_->resizeColumnsToContents();
  register_bank_->setFixedHeight(register_bank_->horizontalHeader()->sizeHint().height() +
                                 kBankRows * register_bank_->rowHeight(0) +
                                 2 * register_bank_->frameWidth());
  layout->addWidget(bank_label);
  layout->addWidget(register_bank_);

  auto* accesses_label = new QLabel(Text(text::kAccesses), this);
  accesses_ = new QPlainTextEdit(this);
  accesses_label->setBuddy(accesses_);
  accesses_->setReadOnly(true);
  accesses_->setLineWrapMode(QPlainTextEdit::NoWrap);
  accesses_->setMaximumBlockCount(static_cast<int>(zkbrimo::simulated::kAccessLogSize));
  QFont log_font(QStringLiteral("DejaVu Sans Mono"));
  log_font.setPixelSize(11);
  accesses_->setFont(log_font);
  accesses_->setAccessibleName(Text(text::kAccesses).remove(QLatin1Char('&')));
  layout->addWidget(accesses_label);
  layout->addWidget(accesses_, 1);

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

  setTabOrder(terminal_, register_bank_);
  setTabOrder(register_bank_, accesses_);
  setTabOrder(accesses_, copy);
  setTabOrder(copy, clear);
  setTabOrder(clear, exit);

  // The clock's registers follow the host's clock; the window shows its
  // minutes, and wakes once a minute for them.
  clock_timer_ = new QTimer(this);
  clock_timer_->setSingleShot(true);
  connect(clock_timer_, &QTimer::timeout, this, [this] { ShowClock(); });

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
  if (screen_.Follow(*state_)) terminal_->update();
  for (int n = 0; n < kBankRows * kBankColumns; ++n) {
    const QString shown = QStringLiteral("%1").arg(machine.register_bank[n], 2, 16,
                                                   QLatin1Char('0')).toUpper();
    QTableWidgetItem* item = register_bank_->item(n / kBankColumns, n % kBankColumns);
    if (item->text() != shown) item->setText(shown);
  }
  // Started afresh since the last look: even when the fresh space has had
  // more accesses since than were shown, none of those shown is its.
  if (state_->resets != resets_shown_) {
    accesses_->clear();
    accesses_shown_ = 0;
    resets_shown_ = state_->resets;
  }
  for (const std::string& line : NewAccessLines(*state_, accesses_shown_)) {
    accesses_->appendPlainText(Text(line));
  }
  accesses_shown_ = state_->access_total;
  ShowClock();
}

void BenchWindow::ShowClock() {
  const std::tm local = zkbrimo::simulated::LocalTime();
  clock_label_->setText(Text(ClockText(state_->machine, local)));
  clock_timer_->start((60 - local.tm_sec % 60) * 1000);
}

void BenchWindow::CopyAccesses() {
  QApplication::clipboard()->setText(accesses_->toPlainText() + QLatin1Char('\n'));
}

}  // namespace brimo::bench
