// What every way out of a run must leave on the terminal.
#ifndef KESTRAVO_TESTS_E2E_HANDED_BACK_H
#define KESTRAVO_TESTS_E2E_HANDED_BACK_H

#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace e2e {

// What every way out must leave: the settings as they were, palette slot 2
// back to the terminal's own colour, the cursor shown, and the screen never
// scrolled.
inline void ExpectTerminalHandedBack(const Session& session, const TerminalKind& terminal) {
  EXPECT_EQ("", SettingsDifferences(session.SettingsBefore(), session.Settings()));
  Shot shot = session.Snapshot();
  EXPECT_EQ(ToString(terminal.colours[2]), ToString(shot.palette[2])) << "palette slot 2 after the run";
  EXPECT_TRUE(shot.cursor.visible);
  EXPECT_EQ(CursorShape::Block, shot.cursor.shape) << "the terminal's own cursor shape";
  EXPECT_EQ(0, shot.scrolled_lines);
}

}  // namespace e2e

#endif
