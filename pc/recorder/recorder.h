// The picture recorder: the program, unchanged, on the simulated PC, with
// the keystrokes a whole run needs queued by the recorder itself, keeping
// the screens a VGA monitor would have shown.
//
// It is the simulated PC and nothing more; what it adds is what it keeps:
// the screen as the advertisement stands before the cycle's first DAC
// write, the screen at every pause of the cycle (each pause follows one DAC
// write, so each is one step of 15 ms), and the sign-off screen the run ends
// on. The marking of KESTRAVO.COM is answered "file not found", so no file
// of the user's is ever touched.
#ifndef KESTRAVO_PC_RECORDER_RECORDER_H
#define KESTRAVO_PC_RECORDER_RECORDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pc/vga/vga.h"

namespace recorder {

// The steps the first stop of the cycle runs: the fade in (ramp 0) and one
// pass (ramps 1 to 6), 64 steps a ramp.
constexpr int FadeInSteps = 64;
constexpr int PassSteps = 6 * 64;

struct Recording {
  vga::Machine advert;                 // DrawAdvert's screen, banner in standard green
  std::vector<vga::Machine> steps;     // one screen a pause: fade in, then one pass
  std::vector<uint16_t> step_ms;       // how long each of them stood
  vga::Machine sign_off;               // after the mode set, the sign-off line written
};

// Runs the whole program once. False, with the reason in error, when the run
// did not go as the recorder expects of it (a hang, a missing screen).
bool Record(Recording& recording, std::string& error);

}  // namespace recorder

#endif
