// The bench window's own widgets: they draw what the model says and hold no
// behaviour of their own.
#pragma once

#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_model.h"

class QPainter;

namespace brimo::bench {

// Eight lamps, D7 on the left, each with its name below.
class LampRow final : public QWidget {
 public:
  explicit LampRow(QWidget* parent = nullptr);
  void Show(const std::array<bool, 8>& lit);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<bool, 8> lit_{};
};

// Two seven-segment digits.
class PostCodeDisplay final : public QWidget {
 public:
  explicit PostCodeDisplay(QWidget* parent = nullptr);
  void Show(std::uint8_t code);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::uint8_t code_ = 0;
};

// The terminal on the UART's line. Keys typed here go to typed(); Tab and
// Shift+Tab still move the focus.
class TerminalView final : public QWidget {
 public:
  TerminalView(const TerminalScreen& screen, std::function<void(const std::string&)> typed,
               QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  const TerminalScreen& screen_;
  std::function<void(const std::string&)> typed_;
};

// Lines of character cells, each coloured by its look: a register panel or
// the CMOS RAM. Its accessible description says all it shows.
class CellGrid final : public QWidget {
 public:
  CellGrid(const QString& name, QWidget* parent = nullptr);
  void Show(std::vector<CellLine> lines, const std::string& spoken);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<CellLine> lines_;
};

// The colours of a cell of that look: background, then text.
std::pair<QRgb, QRgb> CellColours(CellLook look);

// The access list's font and colours, drawn without antialiasing so that a
// screenshot reader finds a line's text in it.
QFont ListFont();
void ShowInListLook(QWidget& widget, QPalette::ColorRole background, QPalette::ColorRole text);

// The terminal's font and character cell; a screenshot reader draws the
// characters the same way to read them back.
QFont TerminalFont();
QSize TerminalCell();
void DrawTerminalCharacter(QPainter& painter, QPoint cell_origin, char character);

}  // namespace brimo::bench
