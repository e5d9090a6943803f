#include "pc/vga/services.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace vga {

Machine machine;
pc::IdleRule idle;

namespace {

void SayUnpowered() {
  fputs("kestravo: a video or keyboard service was called before the host powered on its VGA "
        "(vga::PowerOn, in pc::Start)\n",
        stderr);
}

// A host powers its VGA on in its start (vga::PowerOn in pc::Start), as
// the BIOS does before anything runs. A service called before then has no
// screen to act on: the program is stopped, saying why, through the
// host's own exit, which hands the terminal back. On a terminal the line
// comes last, after the exit's last picture, which would cover it. The
// services do nothing meanwhile, should the exit call them.
bool Powered() {
  static bool refused = false;
  if (machine.powered) return true;
  if (!refused) {
    refused = true;
    if (isatty(STDERR_FILENO))
      atexit(SayUnpowered);
    else
      SayUnpowered();
    pc::Exit(UnpoweredExitCode);
  }
  return false;
}

bool Service() {
  if (!Powered()) return false;
  OtherService();
  hooks::ServiceCalled();
  return true;
}

}  // namespace

}  // namespace vga

namespace pc {

using vga::Change;
using vga::machine;

uint8_t VideoMode() {
  if (!vga::Service()) return 0;
  return machine.mode;
}

void SetVideoMode(uint8_t mode) {
  if (!vga::Service()) return;
  vga::SetMode(machine, mode);
  vga::hooks::Changed(Change::Mode);
}

void SetCursorType(uint16_t cx) {
  if (!vga::Service()) return;
  machine.cursor_type = cx;
  vga::hooks::Changed(Change::Cursor);
}

void SetCursorPosition(int column, int row) {
  if (!vga::Service()) return;
  machine.cursor_column = column;
  machine.cursor_row = row;
  vga::hooks::Changed(Change::Cursor);
}

void CursorPosition(int& column, int& row) {
  column = row = 0;
  if (!vga::Service()) return;
  column = machine.cursor_column;
  row = machine.cursor_row;
}

int ScreenColumns() { return vga::Powered() ? ColumnsOfMode(machine.mode) : 0; }
int ScreenRows() { return vga::Powered() ? machine.rows : 0; }

Cell ReadCell(int column, int row) {
  if (!vga::Service()) return Cell{};
  return machine.cells[row][column];
}

void WriteCell(int column, int row, Cell cell) {
  if (!vga::Service()) return;
  machine.cells[row][column] = cell;
  vga::hooks::Changed(Change::Cells);
}

void OutPort(uint16_t port, uint8_t value) {
  if (!vga::Service()) return;
  vga::OutPort(machine, port, value);
  vga::hooks::Changed(Change::Ports);
}

// A keyboard test is part of polling: it leaves the idle rule to itself.
bool KeyPending() {
  if (!vga::Powered()) return false;
  vga::hooks::ServiceCalled();
  bool pending = vga::hooks::KeyWaiting();
  if (!pending && KeyTestMayWait(vga::idle)) {
    vga::hooks::WaitForKey(IdleWaitMs);
    pending = vga::hooks::KeyWaiting();
  }
  AfterKeyTest(vga::idle, pending);
  return pending;
}

}  // namespace pc
