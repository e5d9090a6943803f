// Screens as pictures: the rows of text (CP437 shown as Unicode) and, beside
// them, the colours, one hex digit a cell.
#ifndef KESTRAVO_TESTS_PICTURE_H
#define KESTRAVO_TESTS_PICTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/vga/vga.h"
#include "tests/support/rows.h"

namespace picture {

using support::FromCp437;
using support::Utf8;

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

// Pads a picture row out to the 80 columns of the screen.
inline std::string Row(const std::string& utf8, const char* fill = " ") { return support::PadRow(utf8, 80, fill); }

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
