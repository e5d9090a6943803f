// The program, unchanged, run once on the simulated PC with the keystrokes
// of the run queued in advance, keeping the screens a VGA monitor would
// have shown. The pictures of kestravo-export are made so, and so is every
// screen a test expects of a whole run.
//
// What is kept: the screen as the advertisement stands before the cycle's
// first DAC write, the screen at every pause (each pause follows one DAC
// write, so each is one step of the cycle), and the screen the run ends
// on. The marking of KESTRAVO.COM is answered "file not found", so no file
// is ever touched.
#ifndef KESTRAVO_PC_SIMULATED_RECORD_H
#define KESTRAVO_PC_SIMULATED_RECORD_H

#include <stdint.h>

#include <string>
#include <vector>

#include "palette/cycle.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"

namespace sim {

// The first stop of the cycle: the fade in and one pass.
constexpr int FirstStopSteps = kestravo::FadeInSteps + kestravo::PassSteps;
constexpr uint32_t FirstStopMs = FirstStopSteps * kestravo::StepDelay;

constexpr uint32_t Never = UINT32_MAX;

struct RecordOptions {
  uint8_t startup_mode = pc::ColourTextMode;
  // 50: the 8 x 8 font is loaded at the prompt, and every cell of the 50
  // rows holds a light gray 'C', as text left by what ran before.
  int rows = pc::ModeRows;
  // A key at once stops the cycle at the end of its first pass, and the
  // hold throws it away; the second, a second after that pass, ends the
  // hold.
  uint32_t stop_key_ms = 0;
  uint32_t last_key_ms = FirstStopMs + 1000;
  uint32_t break_ms = Never;  // a Ctrl-Break at this time
};

struct Recording {
  vga::Machine advert;               // the advertisement, banner in standard green
  std::vector<vga::Machine> steps;   // the screen at each pause
  std::vector<uint16_t> step_ms;     // how long each of them stood
  vga::Machine last;                 // the screen the run ended on
  int exit_code;
};

// Runs the program once on a new simulated PC. False, with the reason in
// error, when it waited for a keystroke that was never to come.
bool Record(const RecordOptions& options, Recording& recording, std::string& error);

// The run that the pictures show: the advertisement, the fade in and one
// pass, the sign-off. False, with the reason in error, when the run did
// not go so.
bool RecordWholeRun(Recording& recording, std::string& error);

}  // namespace sim

#endif
