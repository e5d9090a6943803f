// The passes of the banner's cycle, as the terminal shows them.
#ifndef KESTRAVO_TESTS_E2E_PASSES_H
#define KESTRAVO_TESTS_E2E_PASSES_H

#include "tests/e2e/emulator.h"

namespace e2e {

// Counts the times the yellow corner of ramp 1 (#ffff00) comes round, once
// a pass, in the banner's cells: fed every shot the screen passes through.
class PassCounter {
 public:
  int Passes(const Shot& shot) {
    bool yellow = false;
    for (int row = 1; row <= shot.rows && !yellow; ++row)
      for (int column = 1; column <= shot.columns && !yellow; ++column)
        yellow = shot.Cell(column, row).fg.rgb == Rgb{0xff, 0xff, 0};
    yellows_ += yellow && !was_yellow_;
    was_yellow_ = yellow;
    return yellows_;
  }

 private:
  int yellows_ = 0;
  bool was_yellow_ = false;
};

}  // namespace e2e

#endif
