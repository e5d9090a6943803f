#include <gtest/gtest.h>

#include "pc/schedule.h"

namespace {

constexpr int64_t Ms = 1000000;

TEST(PauseSchedule, KeepsThePaceWhateverTheWorkBetweenPausesTakes) {
  struct Case {
    const char* what;
    int64_t pause_begins_ms;  // when the pause is asked for
    int64_t ends_ms;
  } steps[] = {
      {"the first pause times itself", 100, 115},
      {"2 ms of work: still on the 15 ms grid", 117, 130},
      {"begun a whole step late: due at once, still on the grid", 145, 145},
      {"late by more than a step: from now", 200, 215},
  };
  pc::PauseSchedule schedule{};
  for (const Case& c : steps)
    EXPECT_EQ(pc::NextDeadline(schedule, c.pause_begins_ms * Ms, 15 * Ms), c.ends_ms * Ms) << c.what;
  pc::RestartSchedule(schedule);
  EXPECT_EQ(pc::NextDeadline(schedule, 216 * Ms, 15 * Ms), 231 * Ms) << "after a restart, from now";
}

}  // namespace
