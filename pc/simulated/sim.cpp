#include "pc/simulated/sim.h"

#include <algorithm>

#include "pc/keyboard.h"

namespace sim {

namespace {

struct ScriptEvent {
  uint32_t at_ms;
  bool is_break;
  uint16_t key;
};

struct Exited {
  uint8_t code;
};

struct State {
  vga::Machine vga;
  uint32_t now_ms = 0;
  std::vector<ScriptEvent> script;  // not yet happened, in time order
  pc::KeyBuffer buffer{};
  bool break_flag = false;
  pc::IdleRule idle{};
  uint16_t file_attribute_error = 0;
  std::function<void()> pause_hook;
  std::function<void(uint16_t, uint8_t)> port_hook;
  uint64_t operations = 0;
  uint64_t exit_operation = 0;
  int start_calls = 0;
  std::vector<FileAttributeCall> file_attribute_calls;
  std::vector<PauseRecord> pauses;
};

State state;

void Deliver() {
  while (!state.script.empty() && state.script.front().at_ms <= state.now_ms) {
    ScriptEvent event = state.script.front();
    state.script.erase(state.script.begin());
    if (event.is_break) {
      // The BIOS Ctrl-Break handler stores a 0000h keystroke and calls
      // INT 1Bh, which raises the break flag.
      pc::PutKey(state.buffer, pc::CtrlBreakKeystroke);
      state.break_flag = true;
    } else {
      pc::PutKey(state.buffer, event.key);
    }
  }
}

// Every service call counts as one operation and lets scripted events that
// are due happen first. Any service but a keyboard or break test ends a
// run of keyboard tests.
void Operation(bool part_of_polling = false) {
  ++state.operations;
  if (!part_of_polling) pc::AfterOtherService(state.idle);
  Deliver();
}

// A program waiting for the keyboard: the clock moves on to the next event,
// or by at most limit_ms.
void WaitForEvent(uint32_t limit_ms = UINT32_MAX) {
  if (state.script.empty()) throw Hung("the program waits for a keystroke the script never sends");
  uint32_t next = state.script.front().at_ms;
  state.now_ms = next - state.now_ms > limit_ms ? state.now_ms + limit_ms : next;
  Deliver();
}

void Schedule(ScriptEvent event) {
  auto later = std::upper_bound(state.script.begin(), state.script.end(), event.at_ms,
                                [](uint32_t at, const ScriptEvent& e) { return at < e.at_ms; });
  state.script.insert(later, event);
}

}  // namespace

void Reset(uint8_t startup_mode, uint8_t startup_attribute) {
  state = State{};
  vga::PowerOn(state.vga);
  if (pc::IsTextMode(startup_mode))
    vga::SetMode(state.vga, startup_mode);
  else
    state.vga.mode = startup_mode;  // a graphics screen: only its number matters here
  // A prompt left in this attribute: the cursor sits at the start of a row
  // of cells in it.
  state.vga.cursor_row = 3;
  for (auto& cell : state.vga.cells[state.vga.cursor_row]) cell.attr = startup_attribute;
}

void KeyAt(uint32_t at_ms, uint16_t key) { Schedule(ScriptEvent{at_ms, false, key}); }
void BreakAt(uint32_t at_ms) { Schedule(ScriptEvent{at_ms, true, 0}); }
void FailFileAttributes(uint16_t dos_error) { state.file_attribute_error = dos_error; }
void OnPause(std::function<void()> hook) { state.pause_hook = std::move(hook); }
void OnOutPort(std::function<void(uint16_t, uint8_t)> hook) { state.port_hook = std::move(hook); }

int Run(void (*program)()) {
  try {
    program();
  } catch (const Exited& exited) {
    return exited.code;
  }
  throw std::logic_error("the program returned without ending through pc::Exit");
}

vga::Machine& Vga() { return state.vga; }
uint32_t Now() { return state.now_ms; }
int KeysPending() { return pc::KeyCount(state.buffer); }
const std::vector<FileAttributeCall>& FileAttributeCalls() { return state.file_attribute_calls; }
uint64_t ExitOperation() { return state.exit_operation; }
int StartCalls() { return state.start_calls; }
const std::vector<PauseRecord>& Pauses() { return state.pauses; }

}  // namespace sim

namespace pc {

using sim::state;

void Start() {
  sim::Operation();
  ++state.start_calls;
}

uint8_t VideoMode() {
  sim::Operation();
  return state.vga.mode;
}

void SetVideoMode(uint8_t mode) {
  sim::Operation();
  vga::SetMode(state.vga, mode);
}

void SetCursorType(uint16_t cx) {
  sim::Operation();
  state.vga.cursor_type = cx;
}

void SetCursorPosition(int column, int row) {
  sim::Operation();
  state.vga.cursor_column = column;
  state.vga.cursor_row = row;
}

void CursorPosition(int& column, int& row) {
  sim::Operation();
  column = state.vga.cursor_column;
  row = state.vga.cursor_row;
}

int ScreenColumns() { return ColumnsOfMode(state.vga.mode); }
int ScreenRows() { return state.vga.rows; }

Cell ReadCell(int column, int row) {
  sim::Operation();
  return state.vga.cells[row][column];
}

void WriteCell(int column, int row, Cell cell) {
  sim::Operation();
  state.vga.cells[row][column] = cell;
}

void OutPort(uint16_t port, uint8_t value) {
  sim::Operation();
  if (state.port_hook) state.port_hook(port, value);
  vga::OutPort(state.vga, port, value);
}

bool KeyPending() {
  sim::Operation(true);
  if (!KeysWaiting(state.buffer) && KeyTestMayWait(state.idle)) sim::WaitForEvent(IdleWaitMs);
  bool pending = KeysWaiting(state.buffer);
  AfterKeyTest(state.idle, pending);
  return pending;
}

uint16_t ReadKey() {
  sim::Operation();
  while (!KeysWaiting(state.buffer)) sim::WaitForEvent();
  return TakeKey(state.buffer);
}

bool BreakPending() {
  sim::Operation(true);
  return state.break_flag;
}

void ClearBreak() {
  sim::Operation();
  state.break_flag = false;
}

void Pause(uint16_t delay_ms) {
  sim::Operation();
  if (state.pause_hook) state.pause_hook();
  state.pauses.push_back(sim::PauseRecord{state.now_ms, delay_ms, state.vga.dac[2]});
  state.now_ms += delay_ms;
  sim::Deliver();
}

uint16_t SetFileAttributes(const char* name, uint16_t attributes) {
  sim::Operation();
  state.file_attribute_calls.push_back(sim::FileAttributeCall{name, attributes, state.operations});
  return state.file_attribute_error;
}

void Exit(uint8_t code) {
  sim::Operation();
  state.exit_operation = state.operations;
  throw sim::Exited{code};
}

}  // namespace pc
