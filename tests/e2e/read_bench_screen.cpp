// Reads what a screenshot of brimo-bench shows: the lamps, the POST code's
// digits and the terminal's text. The bench draws them in colours of their
// own and without antialiasing; the terminal's characters are matched
// against the same characters drawn the bench's way.
//
// usage: read_bench_screen <screenshot.png>
// prints: "lamps 01011010" (D7 first, 1 lit), "post 42", then "terminal"
// and the terminal's lines, without trailing blanks or empty lines.
//
// usage: read_bench_screen --cells <screenshot.png>
// prints each register panel or CMOS RAM grid in sight: "grid", then its
// whole lines, words separated by one blank, each bit as its name, "=1" or
// "=0", and "!" while it is marked as changed: "LCR 3FB 83 DLAB=1! ...".
//
// usage: read_bench_screen --find <text> <screenshot.png>
// prints "found" when the text appears as the access list draws it, "not
// found" otherwise.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_look.h"
#include "bench_model.h"
#include "bench_widgets.h"
#include "seven_segment_digits.h"

namespace {

using namespace brimo::bench;

struct Blob {
  QRect box;
  QRgb colour;
};

// The connected areas of pixels of the given colours.
std::vector<Blob> Blobs(const QImage& image, const std::vector<QRgb>& colours) {
  std::vector<Blob> blobs;
  std::vector<bool> seen(static_cast<std::size_t>(image.width()) * image.height());
  const auto is_wanted = [&](QRgb pixel) {
    return std::find(colours.begin(), colours.end(), pixel) != colours.end();
  };
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb colour = image.pixel(x, y);
      if (seen[y * image.width() + x] || !is_wanted(colour)) continue;
      Blob blob{QRect(x, y, 1, 1), colour};
      std::vector<QPoint> todo{{x, y}};
      seen[y * image.width() + x] = true;
      while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        blob.box = blob.box.united(QRect(p, QSize(1, 1)));
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          const QPoint q = p + step;
          if (!image.rect().contains(q) || seen[q.y() * image.width() + q.x()]) continue;
          if (image.pixel(q) != colour) continue;
          seen[q.y() * image.width() + q.x()] = true;
          todo.push_back(q);
        }
      }
      blobs.push_back(blob);
    }
  }
  return blobs;
}

QRect BoxOf(const QImage& image, QRgb colour) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == colour) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

std::string Lamps(const QImage& image) {
  std::vector<Blob> lamps = Blobs(image, {look::kLamps.lit, look::kLamps.dark});
  if (lamps.size() != 8) return "lamps: " + std::to_string(lamps.size()) + " found";
  std::sort(lamps.begin(), lamps.end(),
            [](const Blob& a, const Blob& b) { return a.box.left() < b.box.left(); });
  std::string bits = "lamps ";
  for (const Blob& lamp : lamps) bits += lamp.colour == look::kLamps.lit ? '1' : '0';
  return bits;
}

// Which segment a blob is, from where it lies in its digit's box.
int SegmentIn(const QRect& digit, const QRect& segment) {
  const QPoint centre = segment.center() - digit.topLeft();
  if (segment.width() > segment.height()) {
    if (centre.y() < digit.height() / 3) return 0;      // a
    if (centre.y() > 2 * digit.height() / 3) return 3;  // d
    return 6;                                           // g
  }
  const bool right = centre.x() > digit.width() / 2, upper = centre.y() < digit.height() / 2;
  return right ? (upper ? 1 : 2) : (upper ? 5 : 4);  // b, c; f, e
}

std::string PostCode(const QImage& image) {
  const QRect panel = BoxOf(image, look::kDigits.panel);
  const std::vector<Blob> segments = Blobs(image, {look::kDigits.lit, look::kDigits.dark});
  if (panel.isEmpty() || segments.size() != 14) {
    return "post: " + std::to_string(segments.size()) + " segments found";
  }
  std::string code = "post ";
  for (int digit = 0; digit < 2; ++digit) {
    const QRect box(panel.left() + look::kDigits.margin +
                        digit * (look::kDigits.width + look::kDigits.spacing),
                    panel.top() + look::kDigits.margin, look::kDigits.width, look::kDigits.height);
    std::uint8_t lit = 0;
    for (const Blob& segment : segments) {
      if (box.contains(segment.box.center()) && segment.colour == look::kDigits.lit) {
        lit |= static_cast<std::uint8_t>(1 << SegmentIn(box, segment.box));
      }
    }
    const std::optional<int> value = HexDigitOf(lit);
    code += value ? "0123456789ABCDEF"[*value] : '?';
  }
  return code;
}

// A cell as the bench draws it; the cursor counts as background.
QImage Cell(const QImage& image, QPoint origin, QSize size) {
  QImage cell = image.copy(QRect(origin, size)).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < cell.height(); ++y) {
    for (int x = 0; x < cell.width(); ++x) {
      if (cell.pixel(x, y) == look::kTerminal.cursor) cell.setPixel(x, y, look::kTerminal.background);
    }
  }
  return cell;
}

// Pixel by pixel: QImage's own comparison also tells a screenshot's colour
// space from none.
bool SamePixels(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
    }
  }
  return a.size() == b.size();
}

// The glyphs of printable ASCII as a cell of those colours draws them.
std::map<char, QImage> GlyphsOf(QRgb background, QRgb text) {
  std::map<char, QImage> glyphs;
  for (char c = 0x20; c < 0x7F; ++c) {
    QImage glyph(TerminalCell(), QImage::Format_RGB32);
    glyph.fill(background);
    QPainter painter(&glyph);
    painter.setFont(TerminalFont());
    painter.setPen(QColor::fromRgba(text));
    DrawTerminalCharacter(painter, QPoint(0, 0), c);
    glyphs.emplace(c, glyph);
  }
  return glyphs;
}

// The character whose glyph the cell shows, '?' for none.
char GlyphIn(const std::map<char, QImage>& glyphs, const QImage& cell) {
  for (const auto& [c, glyph] : glyphs) {
    if (SamePixels(glyph, cell)) return c;
  }
  return '?';
}

std::string Terminal(const QImage& image) {
  const QRect inside = BoxOf(image, look::kTerminal.background);
  if (inside.isEmpty()) return "terminal: not found";
  const QSize cell = TerminalCell();
  const std::map<char, QImage> glyphs = GlyphsOf(look::kTerminal.background, look::kTerminal.text);
  const QPoint origin = inside.topLeft() + QPoint(look::kTerminal.margin, look::kTerminal.margin);
  std::vector<std::string> lines;
  for (int row = 0; row < TerminalScreen::kRows; ++row) {
    std::string line;
    for (int column = 0; column < TerminalScreen::kColumns; ++column) {
      const QImage shown = Cell(
          image, origin + QPoint(column * cell.width(), row * cell.height()), cell);
      line += GlyphIn(glyphs, shown);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text = "terminal";
  for (const std::string& line : lines) text += "\n" + line;
  return text;
}

constexpr CellLook kLooks[] = {CellLook::kText, CellLook::kBitClear, CellLook::kBitSet,
                               CellLook::kChangedClear, CellLook::kChangedSet};

// A cell's look, from the background colour of most of its pixels.
std::optional<CellLook> LookOf(const QImage& cell) {
  std::map<CellLook, int> counts;
  for (int y = 0; y < cell.height(); ++y) {
    for (int x = 0; x < cell.width(); ++x) {
      for (const CellLook look : kLooks) {
        if (cell.pixel(x, y) == CellColours(look).first) ++counts[look];
      }
    }
  }
  if (counts.empty()) return std::nullopt;
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// One line of cells at that origin, as words: bits as NAME=1 or NAME=0,
// "!" when marked.
std::string ReadCellLine(const QImage& image, QPoint origin, int columns,
                         const std::map<CellLook, std::map<char, QImage>>& glyphs) {
  const QSize cell = TerminalCell();
  std::string words;
  std::string word;
  std::optional<CellLook> word_look;
  const auto end_word = [&] {
    if (!word.empty()) {
      if (!words.empty()) words += ' ';
      words += word;
      if (word_look && *word_look != CellLook::kText) {
        const bool set = *word_look == CellLook::kBitSet || *word_look == CellLook::kChangedSet;
        const bool changed =
            *word_look == CellLook::kChangedSet || *word_look == CellLook::kChangedClear;
        words += set ? "=1" : "=0";
        if (changed) words += '!';
      }
    }
    word.clear();
    word_look.reset();
  };
  for (int column = 0; column < columns; ++column) {
    const QImage shown =
        image.copy(QRect(origin + QPoint(column * cell.width(), 0), cell));
    const std::optional<CellLook> look = LookOf(shown);
    const char read = look ? GlyphIn(glyphs.at(*look), shown) : '?';
    if (read == ' ' || look != word_look) end_word();
    if (read != ' ') {
      word += read;
      word_look = look;
    }
  }
  end_word();
  return words;
}

// Every grid in sight; of one that is scrolled partly out of sight, its
// whole lines. Lines are found by their bit cells; a grid without bits
// (the CMOS RAM) is read from its top.
std::string Grids(const QImage& image) {
  std::map<CellLook, std::map<char, QImage>> glyphs;
  for (const CellLook look : kLooks) {
    const auto [background, text] = CellColours(look);
    glyphs.emplace(look, GlyphsOf(background, text));
  }
  const QSize cell = TerminalCell();
  std::vector<QRgb> bit_colours;
  for (const CellLook look : kLooks) {
    if (look != CellLook::kText) bit_colours.push_back(CellColours(look).first);
  }
  const std::vector<Blob> bits = Blobs(image, bit_colours);
  std::vector<Blob> grids = Blobs(image, {look::kCells.panel});
  // The insides of the glyphs drawn on the panel are no grids.
  grids.erase(std::remove_if(grids.begin(), grids.end(),
                             [&cell](const Blob& blob) {
                               return blob.box.width() < 8 * cell.width() ||
                                      blob.box.height() < cell.height();
                             }),
              grids.end());
  std::sort(grids.begin(), grids.end(),
            [](const Blob& a, const Blob& b) { return a.box.top() < b.box.top(); });
  std::string text;
  for (const Blob& grid : grids) {
    const int left = grid.box.left() + look::kCells.margin;
    const int columns = (grid.box.width() - 2 * look::kCells.margin) / cell.width();
    std::vector<int> tops;
    for (const Blob& bit : bits) {
      if (grid.box.contains(bit.box) && bit.box.height() == cell.height()) tops.push_back(bit.box.top());
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    if (tops.empty()) {
      for (int top = grid.box.top() + look::kCells.margin;
           top + cell.height() <= grid.box.bottom() + 1;
           top += cell.height() + look::kCells.line_gap) {
        tops.push_back(top);
      }
    }
    text += "grid\n";
    for (const int top : tops) {
      text += ReadCellLine(image, QPoint(left, top), columns, glyphs) + "\n";
    }
  }
  return text;
}

// Whether the text appears as the access list draws it: its dark pixels
// dark in the screenshot and its light ones not, whatever lies around.
bool Finds(const QImage& image, const char* text) {
  const QFont font = ListFont();
  const QFontMetrics metrics(font);
  QImage drawn(metrics.horizontalAdvance(QString::fromUtf8(text)), metrics.height(),
               QImage::Format_RGB32);
  drawn.fill(look::kList.background);
  {
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(look::kList.text));
    painter.drawText(QPoint(0, metrics.ascent()), QString::fromUtf8(text));
  }
  std::vector<QPoint> ink, paper;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      (drawn.pixel(x, y) == look::kList.text ? ink : paper).push_back({x, y});
    }
  }
  if (ink.empty()) return false;
  for (int y = 0; y + drawn.height() <= image.height(); ++y) {
    for (int x = 0; x + drawn.width() <= image.width(); ++x) {
      const QPoint at(x, y);
      const auto inked = [&](const QPoint& p) { return image.pixel(at + p) == look::kList.text; };
      if (std::all_of(ink.begin(), ink.end(), inked) &&
          std::none_of(paper.begin(), paper.end(), inked)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  const std::string mode = argc > 2 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && mode == "--cells") || (argc == 4 && mode == "--find"))) {
    std::fprintf(stderr,
                 "usage: read_bench_screen [--cells | --find <text>] <screenshot.png>\n");
    return 2;
  }
  QImage image;
  if (!image.load(QString::fromLocal8Bit(argv[argc - 1]))) {
    std::fprintf(stderr, "read_bench_screen: cannot read %s\n", argv[argc - 1]);
    return 2;
  }
  image = image.convertToFormat(QImage::Format_RGB32);
  if (mode == "--cells") {
    std::printf("%s", Grids(image).c_str());
    return 0;
  }
  if (mode == "--find") {
    const bool found = Finds(image, argv[2]);
    std::printf("%s\n", found ? "found" : "not found");
    return found ? 0 : 1;
  }
  std::printf("%s\n%s\n%s\n", Lamps(image).c_str(), PostCode(image).c_str(),
              Terminal(image).c_str());
  return 0;
}
