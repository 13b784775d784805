// The bench window: the simulated PC's devices, its access log and a
// terminal on its UART, kept up to date from the space by a watcher thread.
#pragma once

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_model.h"
#include "io_space.h"

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace brimo::bench {

class CellGrid;
class LampRow;
class PostCodeDisplay;
class SpaceWatcher;
class TerminalView;

class BenchWindow final : public QWidget {
 public:
  explicit BenchWindow(std::unique_ptr<zkbrimo::simulated::IoSpace> space);
  ~BenchWindow() override;

 private:
  void Watch();
  // Runs use on the space, replacing a space whose file was cut short;
  // false when it was not run, the space being held by another program.
  template <typename Use>
  bool WithSpace(Use use);
  void ShowPaused(const zkbrimo::simulated::SpaceHolder& holder);
  // On the window's thread: a fresh copy of the space, shown.
  void Refresh();
  // What depends on the time as well: the clock, its registers, the CMOS RAM.
  void ShowTime();
  void ShowAccesses();
  void ShowAccessesNotice();
  void NoteScrolling();
  void CopyAccesses();

  std::unique_ptr<zkbrimo::simulated::IoSpace> space_;
  std::string opening_notice_;
  std::unique_ptr<SpaceState> state_;
  TerminalScreen screen_;
  std::uint64_t accesses_shown_ = 0;
  std::uint32_t resets_shown_ = 0;
  std::atomic<bool> refresh_pending_{false};
  std::vector<ChangeMarks> panel_marks_;
  ChangeMarks cmos_marks_;
  ReceiveWatch receive_watch_;
  AccessFollowing following_;
  bool appending_ = false;

  QLabel* space_label_;
  LampRow* lamps_;
  QLabel* parallel_label_;
  PostCodeDisplay* post_code_;
  QLabel* clock_label_;
  QTimer* clock_timer_;
  QLabel* terminal_label_;
  QLabel* terminal_status_;
  TerminalView* terminal_;
  std::vector<CellGrid*> panels_;
  CellGrid* cmos_ram_;
  QTimer* marks_timer_;
  QTableWidget* register_bank_;
  QPlainTextEdit* accesses_;
  QLabel* accesses_notice_;
  std::unique_ptr<SpaceWatcher> watcher_;
};

}  // namespace brimo::bench
