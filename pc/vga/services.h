// The PC's video and keyboard services of pc.h, written once over the one
// virtual VGA of the executable, for every host that keeps one (the
// terminal, the simulated PC, the browser). DOS has the real adapter and
// defines its own.
//
// services.cpp defines VideoMode, SetVideoMode, SetCursorType,
// SetCursorPosition, CursorPosition, ScreenColumns, ScreenRows, ReadCell,
// WriteCell, OutPort and KeyPending. A host file defines the rest of pc.h
// (start, pauses, reads, the break, the file attribute, the end) and the
// few hooks below, through which these services tell it what they did.
#ifndef KESTRAVO_PC_VGA_SERVICES_H
#define KESTRAVO_PC_VGA_SERVICES_H

#include "pc/keyboard.h"
#include "pc/vga/vga.h"

namespace vga {

// The machine the services run on, and the keyboard's idle rule
// (pc/keyboard.h), which every service keeps.
extern Machine machine;
extern pc::IdleRule idle;

// The exit status of a program whose host called a service here before
// powering on its VGA (vga::PowerOn): the services refuse it, saying so on
// standard error, and stop the program through pc::Exit.
constexpr uint8_t UnpoweredExitCode = 70;

// For the services a host defines itself: any of them but a break test
// ends a run of keyboard tests.
inline void OtherService() { pc::AfterOtherService(idle); }

// What a service changed in the model.
enum class Change { Cells, Cursor, Mode, Ports };

// Defined by each host that links these services.
namespace hooks {

// At the start of every service here but ScreenColumns and ScreenRows,
// which read what the BIOS keeps in its data area.
void ServiceCalled();

// After a service changed the model.
void Changed(Change what);

// Whether a keystroke is waiting now, for KeyPending.
bool KeyWaiting();

// Waits up to limit_ms for a keystroke (sooner when one comes), for a
// keyboard test that the idle rule lets wait.
void WaitForKey(int limit_ms);

}  // namespace hooks

}  // namespace vga

#endif
