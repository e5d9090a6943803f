// What every way out of a run must leave on the terminal.
#ifndef KESTRAVO_TESTS_E2E_HANDED_BACK_H
#define KESTRAVO_TESTS_E2E_HANDED_BACK_H

#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace e2e {

// What every way out must leave: the settings as they were, palette slot 2
// back to the terminal's own colour, autowrap as it was, the cursor shown in
// the terminal's own style, and the screen never scrolled, nor written in
// its bottom-right cell while autowrap was on (which scrolls a terminal
// that wraps at once).
inline void ExpectTerminalHandedBack(const Session& session, const TerminalKind& terminal) {
  EXPECT_EQ("", SettingsDifferences(session.SettingsBefore(), session.Settings()));
  Shot shot = session.Snapshot();
  EXPECT_EQ(ToString(terminal.colours[2]), ToString(shot.palette[2])) << "palette slot 2 after the run";
  EXPECT_TRUE(shot.cursor.visible);
  int style = terminal.cursor_style;
  CursorShape shape = style <= 2 ? CursorShape::Block : style <= 4 ? CursorShape::Underline : CursorShape::BarLeft;
  EXPECT_EQ(shape, shot.cursor.shape) << "the terminal's own cursor shape";
  EXPECT_EQ(style == 0 || style % 2 == 1, shot.cursor.blink) << "the terminal's own cursor blink";
  EXPECT_EQ(terminal.autowrap, shot.autowrap) << "autowrap as it was found";
  EXPECT_EQ(0, shot.scrolled_lines);
  EXPECT_EQ(0, shot.bottom_right_glyphs);
}

}  // namespace e2e

#endif
