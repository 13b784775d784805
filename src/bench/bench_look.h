// How the bench window draws its lamps, digits and terminal: colours that
// appear nowhere else in the window, and drawn without antialiasing, so
// that a screenshot tells exactly what they show.
#pragma once

#include <cstdint>

namespace brimo::bench::look {

// 0xAARRGGBB
inline constexpr std::uint32_t kLampLit = 0xFF20D020;
inline constexpr std::uint32_t kLampDark = 0xFF1E3A1E;
inline constexpr int kLampDiameter = 18;
inline constexpr int kLampSpacing = 34;

inline constexpr std::uint32_t kSegmentLit = 0xFFFF3018;
inline constexpr std::uint32_t kSegmentDark = 0xFF3A1410;
inline constexpr std::uint32_t kDisplayBackground = 0xFF140808;
inline constexpr int kDigitWidth = 36;
inline constexpr int kDigitHeight = 64;
inline constexpr int kSegmentThickness = 6;
inline constexpr int kSegmentGap = 2;
inline constexpr int kDigitSpacing = 14;
inline constexpr int kDisplayMargin = 8;

inline constexpr std::uint32_t kTerminalBackground = 0xFF101810;
inline constexpr std::uint32_t kTerminalText = 0xFFB0FFB0;
inline constexpr std::uint32_t kTerminalCursor = 0xFF60A060;
inline constexpr std::uint32_t kTerminalFocusFrame = 0xFF3070E0;
inline constexpr std::uint32_t kTerminalFrame = 0xFF808080;
inline constexpr int kTerminalFrameWidth = 2;
inline constexpr int kTerminalMargin = 4;
inline constexpr int kTerminalFontPixels = 14;

}  // namespace brimo::bench::look
