#include "screen/keyed.h"

#include "console/console.h"

namespace kestravo {

uint8_t KeyedColour(char ch) {
  switch (ch) {
    case glyph::Infinity:
      return colour::DarkGray;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return colour::White;
    case '+': case '-': case '|':
      return colour::Yellow;
    case glyph::FullBlock: case glyph::LeftHalf: case glyph::RightHalf:
      return colour::Green;
    default:
      return colour::LightGray;  // letters, spaces, punctuation, Theta, frames
  }
}

void WriteKeyed(const char* text, bool end_line) {
  // A text is at most 255 characters, a length that fits in one byte; the
  // writer stops there even in a text whose end is missing.
  for (int i = 0; i < 255 && text[i] != '\0'; ++i) {
    console::SetForeground(KeyedColour(text[i]));
    console::WriteChar(text[i]);
  }
  if (end_line) console::LineEnd();
}

}  // namespace kestravo
