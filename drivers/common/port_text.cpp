/*
 * Formats ports, port ranges and access widths for driver messages, writing numbers as upper-case
 * hex after "&H", so that 1016 reads "&H3F8".
 */
#include "port_text.h"

#include <cstdio>

namespace zkbrimo {

std::string HexText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "&H%X", static_cast<unsigned>(value));
  return text;
}

std::string PortsText(std::uint16_t first, std::uint16_t last) {
  if (first == last) return "port " + HexText(first);
  return "ports " + HexText(first) + " to " + HexText(last);
}

const char* AccessName(int bytes) {
  return bytes == 1 ? "byte" : bytes == 2 ? "word" : "double word";
}

}  // namespace zkbrimo
