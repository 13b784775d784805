/*
 * Draws the bench's widgets with QPainter from values the model computes. LampRow and
 * PostCodeDisplay keep the last value shown and repaint only when it changes. CellGrid paints
 * lines of coloured character cells for the register panels and the CMOS RAM. TerminalView paints
 * a TerminalScreen it only refers to, and hands typed bytes to a callback. All text is drawn
 * through TerminalFont, TerminalCell and DrawTerminalCharacter, so the panels and the terminal
 * agree on cell size and glyph position.
 */
#include "bench_widgets.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "bench_look.h"
#include "bench_texts.h"

namespace brimo::bench {
namespace {

// Look colours are 32-bit ARGB values and keep their alpha.
QColor Colour(std::uint32_t argb) { return QColor::fromRgba(argb); }

// Segments a to g of a digit whose box starts at the origin.
std::array<QRect, 7> SegmentRects(QPoint origin) {
  // t is a segment's thickness and g the gap at each of its ends; w and h are the size of the
  // digit's box.
  constexpr int t = look::kDigits.thickness, g = look::kDigits.gap, w = look::kDigits.width,
                h = look::kDigits.height;
  // A horizontal bar spans the box less both vertical bars and a gap at each end: with w 20, t 3
  // and g 1, across is 20 - 6 - 2 = 12.
  constexpr int across = w - 2 * t - 2 * g;
  // A vertical bar fills half the height beside the middle bar, less one thickness and two gaps:
  // with h 37, t 3 and g 1, down is 17 - 3 - 2 = 12, so b runs from 4 to 16.
  constexpr int down = (h - t) / 2 - t - 2 * g;
  // The lower bars start one gap below the middle bar: with h 37 and t 3 the middle bar covers 17
  // to 20, so lower is 20 + 1 = 21.
  constexpr int lower = (h + t) / 2 + g;
  const std::array<QRect, 7> at_zero = {
      QRect(t + g, 0, across, t),        // a
      QRect(w - t, t + g, t, down),      // b
      QRect(w - t, lower, t, down),      // c
      QRect(t + g, h - t, across, t),    // d
      QRect(0, lower, t, down),          // e
      QRect(0, t + g, t, down),          // f
      QRect(t + g, (h - t) / 2, across, t),  // g
  };
  // Every digit reuses the same layout, shifted to its own origin.
  std::array<QRect, 7> rects;
  for (int i = 0; i < 7; ++i) rects[i] = at_zero[i].translated(origin);
  return rects;
}

}  // namespace

// The description starts at all zeros, matching the default of lit_; the fixed size keeps layouts
// from stretching the row.
LampRow::LampRow(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString::fromUtf8(text::kParallel));
  setAccessibleDescription(QStringLiteral("00000000"));
  setFixedSize(sizeHint());
}

void LampRow::Show(const std::array<bool, 8>& lit) {
  // An unchanged state skips both the description update and the repaint.
  if (lit == lit_) return;
  lit_ = lit;
  QString states;
  // The description lists D7 first, as the lamps are drawn: with D0 and D3 lit it reads
  // "00001001".
  for (int bit = 7; bit >= 0; --bit) states += lit_[bit] ? QLatin1Char('1') : QLatin1Char('0');
  setAccessibleDescription(states);
  update();
}

QSize LampRow::sizeHint() const {
  // One spacing per lamp across; down, the lamp, 8 pixels of room and one line of label text.
  return {8 * look::kLamps.spacing, look::kLamps.diameter + 8 + fontMetrics().height()};
}

void LampRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Lamps start 2 pixels down, so the labels begin 2 pixels below the bottom of a lamp.
  const int label_top = look::kLamps.diameter + 4;
  for (int position = 0; position < 8; ++position) {
    // Position 0, the leftmost, shows bit 7.
    const int bit = 7 - position;
    // Centres the lamp in its slot: with spacing 30 and diameter 20, position 1's lamp starts at
    // 30 + 5 = 35.
    const int left = position * look::kLamps.spacing + (look::kLamps.spacing - look::kLamps.diameter) / 2;
    painter.setBrush(Colour(lit_[bit] ? look::kLamps.lit : look::kLamps.dark));
    painter.drawEllipse(QRect(left, 2, look::kLamps.diameter, look::kLamps.diameter));
  }
  // Labels take the palette's text colour, so they follow the system theme, not a look colour.
  painter.setPen(palette().color(QPalette::WindowText));
  for (int position = 0; position < 8; ++position) {
    painter.drawText(QRect(position * look::kLamps.spacing, label_top, look::kLamps.spacing,
                           fontMetrics().height()),
                     Qt::AlignHCenter, QString::fromUtf8(text::kLampNames[7 - position]));
  }
}

PostCodeDisplay::PostCodeDisplay(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString::fromUtf8(text::kPost));
  // Starts at "00", matching the default of code_.
  setAccessibleDescription(QStringLiteral("00"));
  setFixedSize(sizeHint());
}

void PostCodeDisplay::Show(std::uint8_t code) {
  if (code == code_) return;
  code_ = code;
  // Two upper-case hex digits with zero padding: code 0x0A reads "0A".
  setAccessibleDescription(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
  update();
}

QSize PostCodeDisplay::sizeHint() const {
  // Two digit boxes side by side, with spacing between them and a margin all round.
  return {2 * look::kDigits.margin + 2 * look::kDigits.width + look::kDigits.spacing,
          2 * look::kDigits.margin + look::kDigits.height};
}

void PostCodeDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(rect(), Colour(look::kDigits.panel));
  for (int digit = 0; digit < 2; ++digit) {
    // The high nibble goes to the left digit: code 0x3C shows 3, then C.
    const std::uint8_t segments = SegmentsOf(digit == 0 ? code_ >> 4 : code_ & 0x0F);
    const QPoint origin(look::kDigits.margin + digit * (look::kDigits.width + look::kDigits.spacing),
                        look::kDigits.margin);
    const std::array<QRect, 7> rects = SegmentRects(origin);
    for (int segment = 0; segment < 7; ++segment) {
      // Bit n of the pattern lights segment n, in the order a to g that SegmentRects returns.
      const bool lit = ((segments >> segment) & 1) != 0;
      painter.fillRect(rects[segment], Colour(lit ? look::kDigits.lit : look::kDigits.dark));
    }
  }
}

// Sized in pixels and drawn without antialiasing, so glyphs land on whole pixels that a screenshot
// reader can draw the same way.
QFont TerminalFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(look::kTerminal.font_pixels);
  font.setStyleHint(QFont::Monospace, QFont::NoAntialias);
  return font;
}

QFont ListFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(look::kList.font_pixels);
  font.setStyleStrategy(QFont::NoAntialias);
  // Full hinting together with no antialiasing keeps the list's glyphs sharp for the same reader.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Only the two roles given are set, so the same call serves a text edit (Base, Text) and a label
// (Window, WindowText).
void ShowInListLook(QWidget& widget, QPalette::ColorRole background, QPalette::ColorRole text) {
  widget.setFont(ListFont());
  QPalette palette = widget.palette();
  palette.setColor(background, Colour(look::kList.background));
  palette.setColor(text, Colour(look::kList.text));
  widget.setPalette(palette);
}

// A pixel between neighbours, so that no character reaches into the next
// cell.
QSize TerminalCell() {
  // An 'M' 8 pixels wide gives cells 9 pixels wide; the height is the font's line height.
  const QFontMetrics metrics(TerminalFont());
  return {metrics.horizontalAdvance(QLatin1Char('M')) + 1, metrics.height()};
}

void DrawTerminalCharacter(QPainter& painter, QPoint cell_origin, char character) {
  // A space draws nothing, because the cell's background already shows.
  if (character == ' ') return;
  // drawText places text by its baseline, so adding the ascent moves the glyph down into its cell.
  painter.drawText(cell_origin + QPoint(0, QFontMetrics(TerminalFont()).ascent()),
                   QString(QLatin1Char(character)));
}

std::pair<QRgb, QRgb> CellColours(CellLook look) {
  // Changed cells share one text colour whether the bit is set or clear; only their backgrounds
  // differ.
  constexpr look::Cells c = look::kCells;
  switch (look) {
    case CellLook::kBitClear: return {c.bit_clear, c.bit_clear_text};
    case CellLook::kBitSet: return {c.bit_set, c.bit_set_text};
    case CellLook::kChangedClear: return {c.changed_clear, c.changed_text};
    case CellLook::kChangedSet: return {c.changed_set, c.changed_text};
    // kText, and any look not listed, gets the panel's plain colours below.
    case CellLook::kText: break;
  }
  return {c.panel, c.text};
}

CellGrid::CellGrid(const QString& name, QWidget* parent) : QWidget(parent) {
  setAccessibleName(name);
  setFont(TerminalFont());
  // The fixed policy keeps the grid exactly as big as Show sets it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CellGrid::Show(std::vector<CellLine> lines, const std::string& spoken) {
  // Shown once a second with the clock: drawn again only when changed.
  if (lines == lines_) return;
  // sizeHint follows lines_, so comparing against the size taken before the swap resizes only when
  // the widest line or the number of lines changes.
  const QSize before = sizeHint();
  lines_ = std::move(lines);
  if (sizeHint() != before) {
    setFixedSize(sizeHint());
    updateGeometry();
  }
  const QString description = QString::fromStdString(spoken);
  if (description != accessibleDescription()) setAccessibleDescription(description);
  update();
}

QSize CellGrid::sizeHint() const {
  std::size_t columns = 0;
  // The width follows the longest line; shorter lines leave panel colour to their right.
  for (const CellLine& line : lines_) columns = std::max(columns, line.text.size());
  const QSize cell = TerminalCell();
  // With margin 4, cells 9 by 16, a line gap of 2 and three lines of 30 characters: 8 + 270 = 278
  // wide and 8 + 3 * 18 = 62 high.
  return {2 * look::kCells.margin + static_cast<int>(columns) * cell.width(),
          2 * look::kCells.margin +
              static_cast<int>(lines_.size()) * (cell.height() + look::kCells.line_gap)};
}

void CellGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(rect(), Colour(look::kCells.panel));
  painter.setFont(TerminalFont());
  const QSize cell = TerminalCell();
  for (std::size_t row = 0; row < lines_.size(); ++row) {
    const CellLine& line = lines_[row];
    for (std::size_t column = 0; column < line.text.size(); ++column) {
      const QPoint origin(look::kCells.margin + static_cast<int>(column) * cell.width(),
                          look::kCells.margin +
                              static_cast<int>(row) * (cell.height() + look::kCells.line_gap));
      // Indexes looks by the text's column, so each line needs one look per character.
      const auto [background, text] = CellColours(line.looks[column]);
      painter.fillRect(QRect(origin, cell), Colour(background));
      painter.setPen(Colour(text));
      DrawTerminalCharacter(painter, origin, line.text[column]);
    }
  }
}

TerminalView::TerminalView(const TerminalScreen& screen,
                           std::function<void(const std::string&)> typed, QWidget* parent)
    : QWidget(parent), screen_(screen), typed_(std::move(typed)) {
  // StrongFocus lets both Tab and a click give the view the keyboard.
  setFocusPolicy(Qt::StrongFocus);
  // With input methods off, key presses reach keyPressEvent as plain key events carrying their
  // text.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setFont(TerminalFont());
  setAccessibleDescription(QString::fromUtf8(text::kTerminalHelp));
  setToolTip(QString::fromUtf8(text::kTerminalHelp));
  // The screen's size is fixed at kColumns by kRows cells, so the view never changes size.
  setFixedSize(sizeHint());
}

QSize TerminalView::sizeHint() const {
  const QSize cell = TerminalCell();
  // Frame and margin count on both sides.
  const int border = 2 * (look::kTerminal.frame_width + look::kTerminal.margin);
  return {border + TerminalScreen::kColumns * cell.width(),
          border + TerminalScreen::kRows * cell.height()};
}

void TerminalView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The whole widget is filled with the frame colour, which depends on focus, and the inside then
  // covers all but a border frame_width wide.
  painter.fillRect(rect(), Colour(hasFocus() ? look::kTerminal.focus_frame : look::kTerminal.frame));
  const int frame = look::kTerminal.frame_width;
  painter.fillRect(rect().adjusted(frame, frame, -frame, -frame),
                   Colour(look::kTerminal.background));
  painter.setFont(TerminalFont());
  painter.setPen(Colour(look::kTerminal.text));
  const QSize cell = TerminalCell();
  const QPoint origin(frame + look::kTerminal.margin, frame + look::kTerminal.margin);
  // The loops index without bounds checks, relying on the screen holding kRows lines that are each
  // kColumns wide.
  const auto& lines = screen_.Lines();
  for (int row = 0; row < TerminalScreen::kRows; ++row) {
    for (int column = 0; column < TerminalScreen::kColumns; ++column) {
      DrawTerminalCharacter(painter,
                            origin + QPoint(column * cell.width(), row * cell.height()),
                            lines[row][column]);
    }
  }
  if (hasFocus()) {
    // A cursor column past the last is drawn in the last cell.
    const int column = std::min(screen_.CursorColumn(), TerminalScreen::kColumns - 1);
    // The cursor is a bar 2 pixels high at the bottom of its cell, one pixel narrower than the
    // cell.
    painter.fillRect(QRect(origin.x() + column * cell.width(),
                           origin.y() + (screen_.CursorRow() + 1) * cell.height() - 2,
                           cell.width() - 1, 2),
                     Colour(look::kTerminal.cursor));
  }
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  // Any key not matched below counts as text and sends the text Qt gives with it.
  TypedKey key = TypedKey::kText;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TypedKey::kEnter; break;
    case Qt::Key_Backspace: key = TypedKey::kBackspace; break;
    case Qt::Key_Escape: key = TypedKey::kEscape; break;
    default: break;
  }
  // Alt and the window's other shortcuts stay the window's.
  if ((event->modifiers() & Qt::AltModifier) != 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::string bytes = BytesTyped(key, event->text().toStdString());
  // Keys that send no bytes go on to QWidget's default handling.
  if (bytes.empty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The view neither echoes nor stores the bytes; anything that appears comes from the screen it
  // draws.
  typed_(bytes);
}

void TerminalView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Repaints so that the frame colour and the cursor follow the focus; focusOutEvent does the
  // same.
  update();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace brimo::bench
