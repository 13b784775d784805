// UTF-8 text as characters: walking it one code point at a time, naming the
// characters that make a number look right but read wrong, and making any
// text safe to quote in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimo::port {

// One character of UTF-8 text. A byte that does not start a well-formed
// sequence is a character of its own, with valid false and code_point the
// byte's value.
struct Utf8Character {
  char32_t code_point;
  std::size_t length;  // in bytes, at least 1
  bool valid;
};

// The character at the start of text, which must not be empty.
Utf8Character FirstCharacter(std::string_view text);

// "U+200B ZERO WIDTH SPACE", or "U+1F600" where the name is not known; a
// byte that is not UTF-8 is "the byte FF (not UTF-8)".
std::string CharacterDescription(const Utf8Character& character);

// At most max_characters characters of text, with "..." after it when text is
// longer. Characters that would be invisible or would change how the rest of
// a message is laid out (controls, line and paragraph breaks, format and
// direction marks) and bytes that are not UTF-8 become U+FFFD, and a letter
// of a right-to-left script is followed by a left-to-right mark, so that
// every character of the text shows, in the text's order, and nothing of it
// steers the message.
std::string ShownText(std::string_view text, std::size_t max_characters);

}  // namespace brimo::port
