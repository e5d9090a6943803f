/*
 * Turns text into single cell writes on the pc layer, keeping the cursor, attribute and window in
 * one shared state. Characters go from WriteText through WriteChar to PutChar, which wraps or
 * scrolls at the window's edge. Start has to run first, as it fills that state. A pending break is
 * acted on after a character is written and before a key is read.
 */
#include "console/console.h"

namespace console {

namespace {

struct Window {  // 0-based, inclusive
  int left, top, right, bottom;
};

struct State {
  Window window;
  uint8_t attribute;
  uint8_t startup_attribute;
  int column;  // 0-based, on the whole screen
  int row;
};

State state;

void WholeScreenWindow() {
  state.window = Window{0, 0, pc::ScreenColumns() - 1, pc::ScreenRows() - 1};
}

void PlaceCursor() { pc::SetCursorPosition(state.column, state.row); }

void BlankRow(int row) {
  for (int column = state.window.left; column <= state.window.right; ++column)
    pc::WriteCell(column, row, pc::Cell{' ', state.attribute});
}

void ScrollWindowUp() {
  // Top to bottom, so each row is read before it is overwritten.
  for (int row = state.window.top; row < state.window.bottom; ++row)
    for (int column = state.window.left; column <= state.window.right; ++column)
      pc::WriteCell(column, row, pc::ReadCell(column, row + 1));
  BlankRow(state.window.bottom);
}

// Changes only the state; callers follow with PlaceCursor to move the real cursor.
void NextRow() {
  state.column = state.window.left;
  if (state.row < state.window.bottom)
    ++state.row;
  else
    ScrollWindowUp();
}

void PutChar(char ch) {
  pc::WriteCell(state.column, state.row, pc::Cell{static_cast<uint8_t>(ch), state.attribute});
  // With a right edge of 79, a write in column 79 steps to 80 and wraps at once, so the stored
  // column stays inside the window.
  if (++state.column > state.window.right) NextRow();
  PlaceCursor();
}

// A break is acted on at the next write or keystroke read after it was
// raised: what was typed is thrown away, "^C" and a line end go to the
// screen, and the program ends.
void CheckBreak() {
  if (!pc::BreakPending()) return;
  pc::ClearBreak();
  while (pc::KeyPending()) pc::ReadKey();
  // PutChar rather than WriteChar, which would check for a break again from in here.
  PutChar('^');
  PutChar('C');
  LineEnd();
  pc::Exit(BreakExitCode);
}

}  // namespace

void Start() {
  pc::Start();
  if (!pc::IsTextMode(pc::VideoMode())) pc::SetVideoMode(pc::ColourTextMode);
  pc::CursorPosition(state.column, state.row);
  // Read after any mode change, so the attribute comes from the screen that will be used; 0x7F
  // drops the blink bit.
  state.startup_attribute = pc::ReadCell(state.column, state.row).attr & 0x7F;
  state.attribute = state.startup_attribute;
  WholeScreenWindow();
}

void SetForeground(uint8_t colour) {
  // Mask 0x70 also clears blink: 0x1F with colour 4 becomes 0x14.
  state.attribute = static_cast<uint8_t>((state.attribute & 0x70) | (colour & 0x0F));
}

void SetBackground(uint8_t colour) {
  // Only three bits are kept, so colour 9 acts as 1: 0x07 becomes 0x17.
  state.attribute = static_cast<uint8_t>((state.attribute & 0x0F) | ((colour & 0x07) << 4));
}

uint8_t CurrentAttribute() { return state.attribute; }

void ClearScreen() {
  for (int row = state.window.top; row <= state.window.bottom; ++row) BlankRow(row);
  state.column = state.window.left;
  state.row = state.window.top;
  PlaceCursor();
}

void MoveCursor(int column, int row) {
  int x = state.window.left + column - 1;
  int y = state.window.top + row - 1;
  if (x < state.window.left || x > state.window.right || y < state.window.top || y > state.window.bottom)
    return;  // outside the window: the cursor stays where it is
  state.column = x;
  state.row = y;
  PlaceCursor();
}

int CursorColumn() { return state.column - state.window.left + 1; }
int CursorRow() { return state.row - state.window.top + 1; }

void WriteChar(char ch) {
  PutChar(ch);
  CheckBreak();
}

void WriteText(const char* text) {
  while (*text) WriteChar(*text++);
}

void LineEnd() {
  NextRow();
  PlaceCursor();
}

void SetVideoMode(uint8_t mode) {
  pc::SetVideoMode(mode);
  // The new mode may differ in size, so the window is measured again.
  WholeScreenWindow();
  state.attribute = state.startup_attribute;
  pc::CursorPosition(state.column, state.row);
}

// A break counts as a key, so a caller that polls goes on to ReadKey, where the break is handled.
bool KeyPending() { return pc::BreakPending() || pc::KeyPending(); }

uint16_t ReadKey() {
  CheckBreak();
  return pc::ReadKey();
}

void Pause(uint16_t delay_ms) { pc::Pause(delay_ms); }

}  // namespace console
