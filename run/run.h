// The run: set-up, advertisement, colour cycle, sign-off, hold, marking the
// file, exit. Every stage runs once, in this order.
#ifndef KESTRAVO_RUN_RUN_H
#define KESTRAVO_RUN_RUN_H

#include <stdint.h>

#include "pc/machine.h"

namespace kestravo {

// INT 10h AH=01h cursor type words. Bit 5 of CH hides the cursor (the start
// line 6 under it does not matter then). The visible one is two scan lines,
// 5 to 6, one line higher than the usual 0607h.
constexpr uint16_t CursorOffShape = 0x2607;
constexpr uint16_t CursorOnShape = 0x0506;

// A bare name: the current directory. Attribute 01h is read-only and no
// other bit, so a hidden, system or archive file keeps read-only alone.
constexpr char FileToMark[] = "KESTRAVO.COM";
constexpr uint16_t ReadOnlyAttribute = pc::DosReadOnly;

void CursorOff();
void CursorOn();
void MarkReadOnly();

// Light gray on black, and the screen cleared in it: the cursor at the top
// left. What the advertisement is drawn on, and the sign-off's mode set
// follows.
void ClearToLightGrayOnBlack();

// The whole program; ends through pc::Exit and never returns.
[[noreturn]] void Run();

}  // namespace kestravo

#endif
