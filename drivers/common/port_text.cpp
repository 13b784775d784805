#include "port_text.h"

#include <cstdio>

namespace zkbrimo {

std::string HexText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "&H%X", static_cast<unsigned>(value));
  return text;
}

const char* AccessName(int bytes) {
  return bytes == 1 ? "byte" : bytes == 2 ? "word" : "double word";
}

}  // namespace zkbrimo
