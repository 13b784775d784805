// How the bench window draws its lamps, digits and terminal: colours that
// appear nowhere else in the window, and drawn without antialiasing, so
// that a screenshot tells exactly what they show. Colours are 0xAARRGGBB.
#pragma once

#include <cstdint>

namespace brimo::bench::look {

struct Lamps {
  std::uint32_t lit, dark;
  int diameter, spacing;
};
inline constexpr Lamps kLamps{.lit = 0xFF20D020, .dark = 0xFF1E3A1E, .diameter = 18, .spacing = 34};

// Two digits of seven segments on a dark panel.
struct Digits {
  std::uint32_t lit, dark, panel;
  int width, height, thickness, gap, spacing, margin;
};
inline constexpr Digits kDigits{.lit = 0xFFFF3018, .dark = 0xFF3A1410, .panel = 0xFF140808,
                                .width = 36, .height = 64, .thickness = 6, .gap = 2,
                                .spacing = 14, .margin = 8};

// A frame (blue while it has the focus) around the character cells.
struct Terminal {
  std::uint32_t background, text, cursor, focus_frame, frame;
  int frame_width, margin, font_pixels;
};
inline constexpr Terminal kTerminal{.background = 0xFF101810, .text = 0xFFB0FFB0,
                                    .cursor = 0xFF60A060, .focus_frame = 0xFF3070E0,
                                    .frame = 0xFF808080, .frame_width = 2, .margin = 4,
                                    .font_pixels = 14};

// The access list and what it says below itself.
struct List {
  std::uint32_t background, text;
  int font_pixels;
};
inline constexpr List kList{.background = 0xFFFFFFFF, .text = 0xFF000000, .font_pixels = 11};

// Register panels and the CMOS RAM: character cells on a panel, a bit's
// cell lit when it is set, and in a warm colour for a moment after it
// changed. The text on each background has a colour of its own.
struct Cells {
  std::uint32_t panel, text;
  std::uint32_t bit_clear, bit_clear_text, bit_set, bit_set_text;
  std::uint32_t changed_clear, changed_set, changed_text;
  int margin;
  int line_gap;  // of the panel's colour, between the lines
};
inline constexpr Cells kCells{.panel = 0xFF0C1428, .text = 0xFFC8D4F0,
                              .bit_clear = 0xFF1C2C48, .bit_clear_text = 0xFF8898B8,
                              .bit_set = 0xFF38C8F8, .bit_set_text = 0xFF001020,
                              .changed_clear = 0xFFF89038, .changed_set = 0xFFF8E038,
                              .changed_text = 0xFF200800, .margin = 4,
                              .line_gap = 1};

}  // namespace brimo::bench::look
