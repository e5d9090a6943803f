// The terminal's screen as pictures (tests/support/picture.h): each row as
// text and, beside it, the colours, one code a cell (e2e::ColourCode: a hex
// digit for each of the PC's sixteen colours, '.' for the terminal's default
// colour, '?' for any other; a blank's foreground shows as ' ', since
// nothing of it is seen).
#ifndef KESTRAVO_TESTS_E2E_SHOT_PICTURE_H
#define KESTRAVO_TESTS_E2E_SHOT_PICTURE_H

#include <string>
#include <vector>

#include "tests/e2e/emulator.h"
#include "tests/support/picture.h"

namespace support {

// Foregrounds and backgrounds; missing rows of colours are blanks on the
// default background.
template <>
struct PictureOf<e2e::Shot> {
  static int Columns(const e2e::Shot& shot) { return shot.columns; }
  static std::string Text(const e2e::Shot& shot, int row) { return shot.Text(row); }
  static std::string Foregrounds(const e2e::Shot& shot, int row) { return shot.Foregrounds(row); }
  static std::string Backgrounds(const e2e::Shot& shot, int row) { return shot.Backgrounds(row); }
  static constexpr bool WithBackgrounds = true;
  static constexpr const char* ForegroundPad = " ";
  static constexpr const char* BackgroundPad = ".";
  static constexpr const char* Legend = "text, foregrounds, backgrounds";
};

}  // namespace support

namespace e2e {

// The rows whose text is not the picture's, side by side (expected |
// shown), each with its colours as shown: for a wait for a screen that
// looks only at its text.
inline std::string TextThatDiffers(const Shot& shot, int first_row, const std::vector<std::string>& text) {
  std::vector<std::string> foregrounds, backgrounds;
  for (size_t i = 0; i < text.size(); ++i) {
    foregrounds.push_back(shot.Foregrounds(first_row + static_cast<int>(i)));
    backgrounds.push_back(shot.Backgrounds(first_row + static_cast<int>(i)));
  }
  return support::RowsThatDiffer(shot, first_row, text, foregrounds, backgrounds);
}

using support::ExpectRows;
using support::PadRow;
using support::RowsThatDiffer;

}  // namespace e2e

#endif
