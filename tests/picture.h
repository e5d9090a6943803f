// Screens as pictures: the rows of text (CP437 shown as Unicode) and, beside
// them, the colours, one hex digit a cell.
#ifndef KESTRAVO_TESTS_PICTURE_H
#define KESTRAVO_TESTS_PICTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/cp437.h"
#include "pc/vga/vga.h"

namespace picture {

inline std::string Utf8(uint8_t code) {
  char bytes[4];
  return std::string(bytes, static_cast<size_t>(term::EncodeUtf8(term::Cp437ToUnicode(code), bytes)));
}

// Row is 1-based, as the screen counts.
inline std::string Text(const vga::Machine& vga, int row) {
  std::string text;
  for (const pc::Cell& cell : vga.cells[row - 1]) text += Utf8(cell.ch);
  return text;
}

inline std::string Foregrounds(const vga::Machine& vga, int row) {
  std::string colours;
  for (const pc::Cell& cell : vga.cells[row - 1]) colours += "0123456789ABCDEF"[cell.attr & 0x0F];
  return colours;
}

inline std::string Backgrounds(const vga::Machine& vga, int row) {
  std::string colours;
  for (const pc::Cell& cell : vga.cells[row - 1]) colours += "0123456789ABCDEF"[(cell.attr >> 4) & 0x0F];
  return colours;
}

// A text written as CP437 bytes, turned into the Unicode the pictures show.
inline std::string FromCp437(const std::string& bytes) {
  std::string text;
  for (char ch : bytes) text += Utf8(static_cast<uint8_t>(ch));
  return text;
}

// Pads a picture row out to the 80 columns of the screen.
inline std::string Row(const std::string& utf8, const char* fill = " ") {
  size_t characters = 0;
  for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
  std::string row = utf8;
  for (size_t i = characters; i < 80; ++i) row += fill;
  return row;
}

// Compares rows first_row onwards with the pictures (colour rows are padded
// with the 7 of a cleared screen), and on a difference
// prints both screens whole.
inline void ExpectRows(const vga::Machine& vga, int first_row, const std::vector<std::string>& text,
                       const std::vector<std::string>& colours) {
  std::string want, got;
  for (size_t i = 0; i < text.size(); ++i) {
    int row = first_row + static_cast<int>(i);
    want += Row(text[i]) + " | " + Row(i < colours.size() ? colours[i] : "", "7") + "\n";
    got += Text(vga, row) + " | " + Foregrounds(vga, row) + "\n";
  }
  EXPECT_EQ(want, got) << "rows " << first_row << " to " << first_row + text.size() - 1
                       << ", text | foreground colours";
}

}  // namespace picture

#endif
