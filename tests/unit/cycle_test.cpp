#include <gtest/gtest.h>

#include <cstring>

#include "console/console.h"
#include "palette/cycle.h"
#include "pc/simulated/sim.h"

namespace kestravo {
namespace {

// Runs the cycle alone on a started console and records whether a keystroke
// was still pending when it returned.
bool key_pending_after = false;
uint32_t returned_at = 0;

int RunCycle() {
  return sim::Run([] {
    console::Start();
    CycleBanner();
    returned_at = sim::Now();
    key_pending_after = sim::KeysPending() > 0;
    pc::Exit(0);
  });
}

vga::Rgb Step(size_t index) { return sim::Pauses().at(index).entry2; }

TEST(CycleBanner, EveryRampRunsFromItsFirstColourToItsLast) {
  sim::Reset();
  sim::KeyAt(10);
  RunCycle();
  struct Case {
    const char* name;
    size_t first_step;
    vga::Rgb first, last;
  } cases[] = {
      {"black to red", 0, {0, 0, 0}, {63, 0, 0}},
      {"red to yellow", 64, {63, 0, 0}, {63, 63, 0}},
      {"yellow to green", 128, {63, 63, 0}, {0, 63, 0}},
      {"green to cyan", 192, {0, 63, 0}, {0, 63, 63}},
      {"cyan to blue", 256, {0, 63, 63}, {0, 0, 63}},
      {"blue to magenta", 320, {0, 0, 63}, {63, 0, 63}},
      {"magenta to red", 384, {63, 0, 63}, {63, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Step(c.first_step), c.first) << c.name;
    EXPECT_EQ(Step(c.first_step + 63), c.last) << c.name;
  }
  // In between, one component moves by one each step.
  EXPECT_EQ(Step(64 + 10), (vga::Rgb{63, 10, 0}));
  EXPECT_EQ(Step(128 + 10), (vga::Rgb{53, 63, 0}));
  EXPECT_EQ(Step(384 + 62), (vga::Rgb{63, 0, 1}));
}

TEST(CycleBanner, EachStepIsOneWriteAndA15msPause) {
  sim::Reset();
  sim::KeyAt(10);
  RunCycle();
  ASSERT_EQ(sim::Pauses().size(), 64u + 384u);
  for (size_t i = 0; i < sim::Pauses().size(); ++i) {
    EXPECT_EQ(sim::Pauses()[i].delay_ms, 15);
    EXPECT_EQ(sim::Pauses()[i].at_ms, 15 * i);
  }
  EXPECT_EQ(returned_at, 6720u);
}

TEST(CycleBanner, KeystrokeIsTestedOnlyAtTheEndOfAPass) {
  struct Case {
    uint32_t key_at_ms;
    size_t steps;
  } cases[] = {
      {0, 64 + 384},                    // pending before it started
      {6719, 64 + 384},                 // in the last step of the first pass
      {6720 + 100, 64 + 2 * 384},       // in ramp 1 of the second pass
      {6720 + 5759, 64 + 2 * 384},      // in the last step of the second pass
      {6720 + 5760 + 1, 64 + 3 * 384},
  };
  for (const Case& c : cases) {
    sim::Reset();
    sim::KeyAt(c.key_at_ms);
    RunCycle();
    EXPECT_EQ(sim::Pauses().size(), c.steps) << "key at " << c.key_at_ms << " ms";
    EXPECT_EQ(returned_at, 15 * c.steps);
    EXPECT_EQ(sim::Vga().dac[2], (vga::Rgb{63, 0, 0})) << "it always stops on pure red";
    EXPECT_TRUE(key_pending_after) << "the keystroke is not read";
  }
}

TEST(CycleBanner, ChangesNoCellAndNoOtherDacEntry) {
  sim::Reset();
  sim::KeyAt(7000);
  vga::Machine before;
  bool first = true, cells_same = true, others_same = true;
  sim::OnPause([&] {
    if (first) {
      before = sim::Vga();
      first = false;
    }
    cells_same &= std::memcmp(before.cells, sim::Vga().cells, sizeof before.cells) == 0;
    for (int entry = 0; entry < 256; ++entry)
      if (entry != 2) others_same &= before.dac[entry] == sim::Vga().dac[entry];
  });
  RunCycle();
  EXPECT_TRUE(cells_same);
  EXPECT_TRUE(others_same);
}

TEST(SetDacEntry, WritesTheEntryThroughThePorts) {
  sim::Reset();
  vga::PowerOn(sim::Vga());
  SetDacEntry(2, 1, 2, 3);
  SetDacEntry(5, 63, 0, 63);
  EXPECT_EQ(sim::Vga().dac[2], (vga::Rgb{1, 2, 3}));
  EXPECT_EQ(sim::Vga().dac[5], (vga::Rgb{63, 0, 63}));
  EXPECT_EQ(sim::Vga().dac[3], (vga::Rgb{0, 42, 42})) << "untouched";
  EXPECT_EQ(sim::Vga().dac_index, 6) << "the index stepped on after blue";
}

}  // namespace
}  // namespace kestravo
