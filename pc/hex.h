// A hexadecimal digit's value, as colours are written in a terminal's
// answers and in X11's colour forms.
#ifndef KESTRAVO_PC_HEX_H
#define KESTRAVO_PC_HEX_H

namespace pc {

// 0 to 15, or -1 for a character that is no hex digit.
constexpr int HexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace pc

#endif
