// UTF-8, the program's text, to and from UTF-16, the Windows API's text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brimo {

// Two passes: the first call, with no buffer, returns the needed count of UTF-16 units, and the
// second fills a string of that size. Empty input or a failed conversion makes both calls return
// 0, giving an empty string.
inline std::wstring Utf16(std::string_view text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

// The same two-pass scheme in the other direction, with sizes counted in bytes of UTF-8.
inline std::string Utf8(std::wstring_view text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

}  // namespace brimo
