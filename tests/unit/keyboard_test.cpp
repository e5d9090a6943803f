#include <gtest/gtest.h>

#include <vector>

#include "tests/support/keys.h"
#include "console/console.h"
#include "pc/keyboard.h"
#include "pc/simulated/sim.h"

namespace {

using support::Drain;

TEST(KeyBuffer, KeepsFifteenKeystrokesInOrderAndDropsTheRest) {
  pc::KeyBuffer buffer{};
  // Round the ring more than once, so the wrap of its ends is crossed.
  for (int round = 0; round < 3; ++round) {
    std::vector<uint16_t> typed;
    for (int i = 0; i < 20; ++i) {
      uint16_t key = static_cast<uint16_t>(0x1E61 + round * 100 + i);
      bool kept = pc::PutKey(buffer, key);
      EXPECT_EQ(kept, i < 15) << "key " << i;
      if (kept) typed.push_back(key);
    }
    EXPECT_EQ(pc::KeyCount(buffer), 15);
    EXPECT_EQ(Drain(buffer), typed) << "round " << round;
    EXPECT_EQ(pc::KeyCount(buffer), 0);
  }
}

TEST(SimulatedKeyboard, ReadKeyTakesTheOldestAndAFullBufferDropsNewKeys) {
  sim::Reset();
  for (uint16_t i = 0; i < 17; ++i) sim::KeyAt(10, static_cast<uint16_t>(0x1000 + i));
  static std::vector<uint16_t> read;
  read.clear();
  EXPECT_EQ(sim::Run([] {
              console::Start();
              console::Pause(20);
              while (console::KeyPending()) read.push_back(console::ReadKey());
              pc::Exit(0);
            }),
            0);
  std::vector<uint16_t> expected;
  for (uint16_t i = 0; i < 15; ++i) expected.push_back(static_cast<uint16_t>(0x1000 + i));
  EXPECT_EQ(read, expected);
}

// The idle rule: a keyboard test right after anything else answers at
// once; a second one in a row that finds nothing waits up to 100 ms.
TEST(SimulatedKeyboard, OnlyARepeatedTestWaitsAndNeverPastTheKey) {
  struct Case {
    const char* what;
    uint32_t key_at_ms;
    int tests;
    uint32_t expected_now_ms;
    bool expected_pending;
  } cases[] = {
      {"one test after a pause", 500, 1, 10, false},
      {"a second test waits its 100 ms", 500, 2, 110, false},
      {"three tests wait twice", 500, 3, 210, false},
      {"a key within the wait ends it", 40, 2, 40, true},
  };
  static int tests;
  static bool pending;
  for (const Case& c : cases) {
    sim::Reset();
    sim::KeyAt(c.key_at_ms);
    tests = c.tests;
    pending = false;
    sim::Run([] {
      console::Start();
      console::Pause(10);
      for (int i = 0; i < tests && !pending; ++i) pending = console::KeyPending();
      pc::Exit(0);
    });
    EXPECT_EQ(sim::Now(), c.expected_now_ms) << c.what;
    EXPECT_EQ(pending, c.expected_pending) << c.what;
  }
}

// The same rule after each of the PC's services: every one but a break
// test ends a run of keyboard tests, so the test after it answers at once.
TEST(SimulatedKeyboard, EveryServiceButABreakTestEndsARunOfTests) {
  struct Case {
    const char* service;
    void (*call)();
    bool ends_the_run;
  } cases[] = {
      {"nothing", [] {}, false},
      {"BreakPending", [] { pc::BreakPending(); }, false},
      {"ScreenColumns", [] { pc::ScreenColumns(); }, false},
      {"VideoMode", [] { pc::VideoMode(); }, true},
      {"SetVideoMode", [] { pc::SetVideoMode(3); }, true},
      {"SetCursorType", [] { pc::SetCursorType(0x0607); }, true},
      {"SetCursorPosition", [] { pc::SetCursorPosition(1, 1); }, true},
      {"CursorPosition", [] { int column, row; pc::CursorPosition(column, row); }, true},
      {"ReadCell", [] { pc::ReadCell(0, 0); }, true},
      {"WriteCell", [] { pc::WriteCell(0, 0, pc::Cell{'x', 0x07}); }, true},
      {"OutPort", [] { pc::OutPort(pc::DacWriteIndexPort, 2); }, true},
      {"ClearBreak", [] { pc::ClearBreak(); }, true},
      {"Pause(0)", [] { pc::Pause(0); }, true},
      {"SetFileAttributes", [] { pc::SetFileAttributes("KESTRAVO.COM", 1); }, true},
  };
  static void (*call)();
  for (const Case& c : cases) {
    sim::Reset();
    sim::KeyAt(5000);
    call = c.call;
    sim::Run([] {
      console::Start();
      pc::Pause(10);
      pc::KeyPending();  // finds nothing: the next test may wait
      call();
      pc::KeyPending();
      pc::Exit(0);
    });
    EXPECT_EQ(sim::Now(), c.ends_the_run ? 10u : 10u + pc::IdleWaitMs) << c.service;
  }
}

}  // namespace
