// The terminal's screen as pictures: each row as text and, beside it, the
// colours, one code a cell (e2e::ColourCode: a hex digit for each of the
// PC's sixteen colours, '.' for the terminal's default colour, '?' for any
// other; a blank's foreground shows as ' ', since nothing of it is seen).
#ifndef KESTRAVO_TESTS_E2E_PICTURE_H
#define KESTRAVO_TESTS_E2E_PICTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/emulator.h"
#include "tests/support/rows.h"

namespace e2e {

using support::PadRow;

// Compares rows first_row onwards with the pictures of their text,
// foregrounds and backgrounds (a row of each per screen row; missing rows of
// colours are blanks on the default background), and on a difference prints
// both pictures whole.
inline void ExpectRows(const Shot& shot, int first_row, const std::vector<std::string>& text,
                       const std::vector<std::string>& foregrounds, const std::vector<std::string>& backgrounds) {
  std::string want, got;
  for (size_t i = 0; i < text.size(); ++i) {
    int row = first_row + static_cast<int>(i);
    want += PadRow(text[i], shot.columns) + " | " +
            PadRow(i < foregrounds.size() ? foregrounds[i] : "", shot.columns) + " | " +
            PadRow(i < backgrounds.size() ? backgrounds[i] : "", shot.columns, ".") + "\n";
    got += shot.Text(row) + " | " + shot.Foregrounds(row) + " | " + shot.Backgrounds(row) + "\n";
  }
  EXPECT_EQ(want, got) << "rows " << first_row << " to " << first_row + static_cast<int>(text.size()) - 1
                       << ": text | foregrounds | backgrounds";
}

}  // namespace e2e

#endif
