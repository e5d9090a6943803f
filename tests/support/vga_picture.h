// The simulated PC's screen as pictures (tests/support/picture.h): each row
// as text and, beside it, the text colours, a hex digit a cell.
#ifndef KESTRAVO_TESTS_SUPPORT_VGA_PICTURE_H
#define KESTRAVO_TESTS_SUPPORT_VGA_PICTURE_H

#include <string>

#include "pc/vga/vga.h"
#include "tests/support/picture.h"
#include "tests/support/rows.h"

// The simulated PC's screen: text colours as hex digits.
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

using support::ExpectRows;

}  // namespace picture

namespace support {

// Foreground colours only, a short row padded with the 7 of a cleared
// screen.
template <>
struct PictureOf<vga::Machine> {
  static int Columns(const vga::Machine&) { return pc::Columns; }
  static std::string Text(const vga::Machine& vga, int row) { return picture::Text(vga, row); }
  static std::string Foregrounds(const vga::Machine& vga, int row) { return picture::Foregrounds(vga, row); }
  static std::string Backgrounds(const vga::Machine& vga, int row) { return picture::Backgrounds(vga, row); }
  static constexpr bool WithBackgrounds = false;
  static constexpr const char* ForegroundPad = "7";
  static constexpr const char* BackgroundPad = "0";
  static constexpr const char* Legend = "text, foreground colours";
};

}  // namespace support

#endif
