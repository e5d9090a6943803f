// The simulated PC of the tests: the virtual VGA, a keyboard fed from a
// script of keystrokes at virtual times, a virtual clock that only pauses
// move on, and a record of what the program asked of DOS.
//
// A test sets the machine up, runs the program (or a piece of it) through
// Run(), and then looks at the state: the cells, the DAC, the cursor.
#ifndef KESTRAVO_PC_SIMULATED_SIM_H
#define KESTRAVO_PC_SIMULATED_SIM_H

#include <stdint.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/vga/vga.h"

namespace sim {

constexpr uint16_t EnterKey = pc::EnterKeystroke;

// A new machine, as if just switched on and left at a DOS prompt in this
// video mode (a text mode as its mode set leaves it), with the attribute
// under the cursor given.
void Reset(uint8_t startup_mode = 3, uint8_t startup_attribute = vga::DefaultAttribute);

// The 8 x 8 font loaded at the prompt (as MODE CON LINES=50 does), and
// every cell of the 50 rows a light gray 'C', as text left by what ran
// before.
void FiftyRowsOfText();

// Script: a keystroke, or a Ctrl-Break, at a virtual time.
void KeyAt(uint32_t at_ms, uint16_t key = EnterKey);
void BreakAt(uint32_t at_ms);

// What SetFileAttributes returns from now on (0: success).
void FailFileAttributes(uint16_t dos_error);

// Called at the start of every pause, before the clock moves.
void OnPause(std::function<void()> hook);
// Called at every port write, once the machine has taken it.
void OnPortWrite(std::function<void()> hook);

// Runs the program until it ends through pc::Exit; returns the exit code.
// A program that waits for a keystroke the script will never send fails
// with Hung instead of waiting for ever.
int Run(void (*program)());

struct Hung : std::runtime_error {
  using std::runtime_error::runtime_error;
};

vga::Machine& Vga();
uint32_t Now();  // virtual milliseconds since Reset
int KeysPending();

struct FileAttributeCall {
  std::string name;
  uint16_t attributes;
  uint64_t operation;  // sequence number among all the PC services called
};
const std::vector<FileAttributeCall>& FileAttributeCalls();
uint64_t ExitOperation();  // sequence number of the pc::Exit call
int StartCalls();

struct PauseRecord {
  uint32_t at_ms;       // virtual time when the pause began
  uint16_t delay_ms;
  vga::Rgb entry2;      // DAC entry 2 during the pause
};
const std::vector<PauseRecord>& Pauses();

}  // namespace sim

#endif
