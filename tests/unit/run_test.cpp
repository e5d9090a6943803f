#include <gtest/gtest.h>

#include "pc/simulated/sim.h"
#include "tests/support/vga_picture.h"
#include "run/run.h"
#include "tests/support/screens.h"

namespace kestravo {
namespace {

using support::SignOffColours;
using support::SignOffText;

constexpr uint32_t FirstStopMs = 6720;  // the fade and one pass of 15 ms steps

int RunProgram() { return sim::Run(Run); }

void ExpectBlankFrom(int first_row) {
  for (int row = first_row; row <= 25; ++row) {
    EXPECT_EQ(picture::Text(sim::Vga(), row), picture::Row("")) << "row " << row;
    EXPECT_EQ(picture::Foregrounds(sim::Vga(), row), std::string(80, '7')) << "row " << row;
    EXPECT_EQ(picture::Backgrounds(sim::Vga(), row), std::string(80, '0')) << "row " << row;
  }
}

TEST(Run, EndsOnTheSignOffLineAndMarksTheFileLast) {
  sim::Reset();
  sim::KeyAt(1000);
  sim::KeyAt(9000);
  EXPECT_EQ(RunProgram(), 0);

  picture::ExpectRows(sim::Vga(), 1, {SignOffText}, {SignOffColours});
  ExpectBlankFrom(2);
  EXPECT_EQ(sim::Vga().cursor_column, 0);
  EXPECT_EQ(sim::Vga().cursor_row, 1);
  EXPECT_EQ(sim::Vga().cursor_type, CursorOnShape);
  EXPECT_EQ(sim::Vga().dac[2], (vga::Rgb{0, 42, 0})) << "the mode set gave the green back";

  ASSERT_EQ(sim::FileAttributeCalls().size(), 1u);
  EXPECT_EQ(sim::FileAttributeCalls()[0].name, "KESTRAVO.COM");
  EXPECT_EQ(sim::FileAttributeCalls()[0].attributes, 0x01);
  EXPECT_EQ(sim::FileAttributeCalls()[0].operation + 1, sim::ExitOperation())
      << "marking the file is the last thing before the end";
  EXPECT_EQ(sim::StartCalls(), 1);
}

TEST(Run, HoldDiscardsWhatWasTypedAndLeavesTheLastKeystroke) {
  sim::Reset();
  for (uint32_t at : {100u, 2000u, 2001u, 6000u}) sim::KeyAt(at);
  sim::KeyAt(20000, 0x2C7A);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(sim::Now(), 20000u) << "the hold waited for a key typed after the sign-off";
  EXPECT_EQ(sim::KeysPending(), 1) << "the keystroke that ended the hold is still in the buffer";
}

TEST(Run, KeystrokeDuringTheCycleStopsItOnlyAtTheEndOfThePass) {
  sim::Reset();
  sim::KeyAt(0);  // typed before the program started
  uint32_t signed_off_at = 0;
  sim::OnPause([&] { signed_off_at = sim::Now() + 15; });
  sim::KeyAt(FirstStopMs + 1);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(signed_off_at, FirstStopMs) << "the last pause of the first pass ends at 6.72 s";
  EXPECT_EQ(sim::Now(), FirstStopMs + 1);
}

TEST(Run, SignOffKeepsTheStartUpBackground) {
  sim::Reset(3, 0x17);  // a prompt in light gray on blue
  sim::KeyAt(10);
  sim::KeyAt(9000);
  EXPECT_EQ(RunProgram(), 0);
  picture::ExpectRows(sim::Vga(), 1, {SignOffText}, {SignOffColours});
  EXPECT_EQ(picture::Backgrounds(sim::Vga(), 1), std::string(72, '1') + std::string(8, '0'));
  ExpectBlankFrom(2);
}

TEST(Run, GraphicsModeAtStartIsSwitchedToColourText) {
  sim::Reset(0x13);
  bool text_mode_while_drawing = false;
  sim::OnPause([&] { text_mode_while_drawing = sim::Vga().mode == 3; });
  sim::KeyAt(10);
  sim::KeyAt(9000);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(text_mode_while_drawing);
  picture::ExpectRows(sim::Vga(), 1, {SignOffText}, {SignOffColours});
}

TEST(Run, CursorIsHiddenUntilTheSignOff) {
  sim::Reset();
  bool hidden_throughout = true;
  sim::OnPause([&] { hidden_throughout &= sim::Vga().cursor_type == CursorOffShape; });
  sim::KeyAt(10);
  sim::KeyAt(9000);
  RunProgram();
  EXPECT_TRUE(hidden_throughout);
  EXPECT_EQ(sim::Vga().cursor_type, CursorOnShape);
}

TEST(Run, FailureToMarkTheFileIsIgnored) {
  for (uint16_t dos_error : {2, 3, 5, 19}) {
    sim::Reset();
    sim::FailFileAttributes(dos_error);
    sim::KeyAt(10);
    sim::KeyAt(9000);
    EXPECT_EQ(RunProgram(), 0) << "DOS error " << dos_error;
    picture::ExpectRows(sim::Vga(), 1, {SignOffText}, {SignOffColours});
    ExpectBlankFrom(2);
  }
}

// During the cycle nothing is written or read, so a break waits for the end
// of the pass and the mode set; the first sign-off character is the write
// that notices it.
TEST(Run, BreakDuringTheCycleTakesEffectAtTheFirstSignOffCharacter) {
  sim::Reset();
  sim::BreakAt(3000);
  EXPECT_EQ(RunProgram(), 255);
  picture::ExpectRows(sim::Vga(), 1, {" ^C", ""}, {"777"});
  ExpectBlankFrom(2);
  EXPECT_EQ(sim::Vga().cursor_row, 1);
  EXPECT_EQ(sim::Vga().cursor_column, 0);
  EXPECT_EQ(sim::Vga().dac[2], (vga::Rgb{0, 42, 0})) << "after the mode set";
  EXPECT_EQ(sim::Now(), FirstStopMs);
  EXPECT_TRUE(sim::FileAttributeCalls().empty());
  EXPECT_EQ(sim::KeysPending(), 0) << "the keys were thrown away";
}

// Once the sign-off holds, the program only tests the keyboard: a break
// counts as the keystroke that ends the hold, and nothing after it writes
// or reads.
TEST(Run, BreakDuringTheHoldEndsItLikeAKeystroke) {
  sim::Reset();
  sim::KeyAt(10);
  sim::BreakAt(9000);
  EXPECT_EQ(RunProgram(), 0);
  picture::ExpectRows(sim::Vga(), 1, {SignOffText, ""}, {SignOffColours});
  EXPECT_EQ(sim::FileAttributeCalls().size(), 1u);
}

}  // namespace
}  // namespace kestravo
