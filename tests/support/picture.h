// Screens as pictures: the rows of text (CP437 shown as Unicode) and, beside
// them, the colours, one code a cell. ExpectRows compares a screen of any
// kind the tests read with its pictures; PictureOf says how a kind of screen
// is read: the simulated PC's virtual VGA here, the terminal emulator's
// screen in tests/e2e/picture.h.
#ifndef KESTRAVO_TESTS_SUPPORT_PICTURE_H
#define KESTRAVO_TESTS_SUPPORT_PICTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/vga/vga.h"
#include "tests/support/rows.h"

namespace support {

// For each kind of screen: Columns, Text, Foregrounds and, where
// WithBackgrounds, Backgrounds of a row (1-based); what the colour rows of
// a picture are padded with; and the legend printed with a difference.
template <class Screen>
struct PictureOf;

// Compares rows first_row onwards with the pictures (a short row of colours
// is padded as PictureOf says), and on a difference prints both whole.
template <class Screen>
void ExpectRows(const Screen& screen, int first_row, const std::vector<std::string>& text,
                const std::vector<std::string>& foregrounds, const std::vector<std::string>& backgrounds = {}) {
  using Of = PictureOf<Screen>;
  int columns = Of::Columns(screen);
  std::string want, got;
  for (size_t i = 0; i < text.size(); ++i) {
    int row = first_row + static_cast<int>(i);
    want += PadRow(text[i], columns) + " | " +
            PadRow(i < foregrounds.size() ? foregrounds[i] : "", columns, Of::ForegroundPad);
    got += Of::Text(screen, row) + " | " + Of::Foregrounds(screen, row);
    if (Of::WithBackgrounds) {
      want += " | " + PadRow(i < backgrounds.size() ? backgrounds[i] : "", columns, Of::BackgroundPad);
      got += " | " + Of::Backgrounds(screen, row);
    }
    want += "\n";
    got += "\n";
  }
  EXPECT_EQ(want, got) << "rows " << first_row << " to " << first_row + static_cast<int>(text.size()) - 1
                       << ": " << Of::Legend;
}

}  // namespace support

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
  static constexpr const char* Legend = "text | foreground colours";
};

}  // namespace support

#endif
