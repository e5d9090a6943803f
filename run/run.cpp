#include "run/run.h"

#include "console/console.h"
#include "palette/cycle.h"
#include "run/signoff.h"
#include "screen/advert.h"
#include "screen/keyed.h"

namespace kestravo {

void CursorOff() { pc::SetCursorType(CursorOffShape); }
void CursorOn() { pc::SetCursorType(CursorOnShape); }

// The result is not looked at: a missing or protected file changes nothing
// about how the run ends.
void MarkReadOnly() { pc::SetFileAttributes(FileToMark, ReadOnlyAttribute); }

namespace {

// Throw away what was typed so far, then wait for one more keystroke and
// leave it in the buffer for whatever runs next.
void HoldForKey() {
  while (console::KeyPending()) console::ReadKey();
  while (!console::KeyPending()) {
  }
}

}  // namespace

void ClearToLightGrayOnBlack() {
  console::SetForeground(colour::LightGray);
  console::SetBackground(colour::Black);
  console::ClearScreen();
}

void Run() {
  console::Start();
  ClearToLightGrayOnBlack();
  CursorOff();
  DrawAdvert();
  CycleBanner();
  ClearToLightGrayOnBlack();
  console::SetVideoMode(3);
  WriteKeyed(SignOffLine.c_str(), true);
  CursorOn();
  HoldForKey();
  MarkReadOnly();
  pc::Exit(0);
}

}  // namespace kestravo
