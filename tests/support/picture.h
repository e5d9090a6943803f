// Screens as pictures: the rows of text (CP437 shown as Unicode) and, beside
// them, the colours, one code a cell. ExpectRows compares a screen of any
// kind the tests read with its pictures, and RowsThatDiffer says how it
// differs. PictureOf says how a kind of screen is read, one instance a
// kind: the simulated PC's virtual VGA in tests/support/vga_picture.h, the
// terminal emulator's shot in tests/e2e/shot_picture.h.
#ifndef KESTRAVO_TESTS_SUPPORT_PICTURE_H
#define KESTRAVO_TESTS_SUPPORT_PICTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/rows.h"

namespace support {

// For each kind of screen: Columns, Text, Foregrounds and, where
// WithBackgrounds, Backgrounds of a row (1-based); what the colour rows of
// a picture are padded with; and the legend printed with a difference.
template <class Screen>
struct PictureOf;

// The rows from first_row onwards that differ from the pictures (a short
// row of colours is padded as PictureOf says), each side by side, what was
// expected on the left and what the screen shows on the right: its text,
// then its colours. Empty when every row is as expected.
template <class Screen>
std::string RowsThatDiffer(const Screen& screen, int first_row, const std::vector<std::string>& text,
                           const std::vector<std::string>& foregrounds,
                           const std::vector<std::string>& backgrounds = {}) {
  using Of = PictureOf<Screen>;
  int columns = Of::Columns(screen);
  std::string differences;
  for (size_t i = 0; i < text.size(); ++i) {
    int row = first_row + static_cast<int>(i);
    std::vector<std::pair<std::string, std::string>> parts = {
        {PadRow(text[i], columns), Of::Text(screen, row)},
        {PadRow(i < foregrounds.size() ? foregrounds[i] : "", columns, Of::ForegroundPad),
         Of::Foregrounds(screen, row)}};
    if (Of::WithBackgrounds)
      parts.push_back({PadRow(i < backgrounds.size() ? backgrounds[i] : "", columns, Of::BackgroundPad),
                       Of::Backgrounds(screen, row)});
    bool same = true;
    for (const auto& [want, got] : parts) same = same && want == got;
    if (same) continue;
    std::string label = "row " + std::to_string(row) + " ";
    for (const auto& [want, got] : parts) {
      differences += label + want + " | " + got + (want == got ? "\n" : "  <\n");
      label = std::string(label.size(), ' ');
    }
  }
  if (!differences.empty())
    differences = std::string("expected | shown (") + Of::Legend + ", a row each)\n" + differences;
  return differences;
}

// Compares rows first_row onwards with the pictures, and on a difference
// prints the rows that differ, side by side.
template <class Screen>
void ExpectRows(const Screen& screen, int first_row, const std::vector<std::string>& text,
                const std::vector<std::string>& foregrounds, const std::vector<std::string>& backgrounds = {}) {
  std::string differences = RowsThatDiffer(screen, first_row, text, foregrounds, backgrounds);
  EXPECT_TRUE(differences.empty()) << "rows " << first_row << " to "
                                   << first_row + static_cast<int>(text.size()) - 1 << ":\n"
                                   << differences;
}

}  // namespace support

#endif
