#include "pc/vga/services.h"

namespace vga {

Machine machine;
pc::IdleRule idle;

namespace {

void Service() {
  OtherService();
  hooks::ServiceCalled();
}

}  // namespace

}  // namespace vga

namespace pc {

using vga::Change;
using vga::machine;

uint8_t VideoMode() {
  vga::Service();
  return machine.mode;
}

void SetVideoMode(uint8_t mode) {
  vga::Service();
  vga::SetMode(machine, mode);
  vga::hooks::Changed(Change::Mode);
}

void SetCursorType(uint16_t cx) {
  vga::Service();
  machine.cursor_type = cx;
  vga::hooks::Changed(Change::Cursor);
}

void SetCursorPosition(int column, int row) {
  vga::Service();
  machine.cursor_column = column;
  machine.cursor_row = row;
  vga::hooks::Changed(Change::Cursor);
}

void CursorPosition(int& column, int& row) {
  vga::Service();
  column = machine.cursor_column;
  row = machine.cursor_row;
}

int ScreenColumns() { return ColumnsOfMode(machine.mode); }
int ScreenRows() { return machine.rows; }

Cell ReadCell(int column, int row) {
  vga::Service();
  return machine.cells[row][column];
}

void WriteCell(int column, int row, Cell cell) {
  vga::Service();
  machine.cells[row][column] = cell;
  vga::hooks::Changed(Change::Cells);
}

void OutPort(uint16_t port, uint8_t value) {
  vga::Service();
  vga::OutPort(machine, port, value);
  vga::hooks::Changed(Change::Ports);
}

// A keyboard test is part of polling: it leaves the idle rule to itself.
bool KeyPending() {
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
