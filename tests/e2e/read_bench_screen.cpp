// Reads what a screenshot of brimo-bench shows: the lamps, the POST code's
// digits and the terminal's text. The bench draws them in colours of their
// own and without antialiasing; the terminal's characters are matched
// against the same characters drawn the bench's way.
//
// usage: read_bench_screen <screenshot.png>
// prints: "lamps 01011010" (D7 first, 1 lit), "post 42", then "terminal"
// and the terminal's lines, without trailing blanks or empty lines.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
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

std::string Terminal(const QImage& image) {
  const QRect inside = BoxOf(image, look::kTerminal.background);
  if (inside.isEmpty()) return "terminal: not found";
  const QSize cell = TerminalCell();
  std::map<char, QImage> glyphs;
  for (char c = 0x20; c < 0x7F; ++c) {
    QImage glyph(cell, QImage::Format_RGB32);
    glyph.fill(look::kTerminal.background);
    QPainter painter(&glyph);
    painter.setFont(TerminalFont());
    painter.setPen(QColor::fromRgba(look::kTerminal.text));
    DrawTerminalCharacter(painter, QPoint(0, 0), c);
    glyphs.emplace(c, glyph);
  }
  const QPoint origin = inside.topLeft() + QPoint(look::kTerminal.margin, look::kTerminal.margin);
  std::vector<std::string> lines;
  for (int row = 0; row < TerminalScreen::kRows; ++row) {
    std::string line;
    for (int column = 0; column < TerminalScreen::kColumns; ++column) {
      const QImage shown = Cell(
          image, origin + QPoint(column * cell.width(), row * cell.height()), cell);
      char read = '?';
      for (const auto& [c, glyph] : glyphs) {
        if (SamePixels(glyph, shown)) {
          read = c;
          break;
        }
      }
      line += read;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text = "terminal";
  for (const std::string& line : lines) text += "\n" + line;
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_bench_screen <screenshot.png>\n");
    return 2;
  }
  QImage image;
  if (!image.load(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "read_bench_screen: cannot read %s\n", argv[1]);
    return 2;
  }
  image = image.convertToFormat(QImage::Format_RGB32);
  std::printf("%s\n%s\n%s\n", Lamps(image).c_str(), PostCode(image).c_str(),
              Terminal(image).c_str());
  return 0;
}
