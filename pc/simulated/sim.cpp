#include "pc/simulated/sim.h"

#include <algorithm>

#include "pc/keyboard.h"
#include "pc/vga/services.h"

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
  uint32_t now_ms = 0;
  std::vector<ScriptEvent> script;  // not yet happened, in time order
  pc::KeyBuffer buffer{};
  bool break_flag = false;
  uint16_t file_attribute_error = 0;
  std::function<void()> pause_hook;
  std::function<void()> port_hook;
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
// are due happen first.
void Operation() {
  ++state.operations;
  Deliver();
}

// A service of the simulated PC's own other than a break test: it ends a
// run of keyboard tests, too.
void Service() {
  vga::OtherService();
  Operation();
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
  vga::idle = pc::IdleRule{};
  vga::Machine& screen = vga::machine;
  vga::PowerOn(screen);
  if (pc::IsTextMode(startup_mode))
    vga::SetMode(screen, startup_mode);
  else
    screen.mode = startup_mode;  // a graphics screen: only its number matters here
  // A prompt left in this attribute: the cursor sits at the start of a row
  // of cells in it.
  screen.cursor_row = 3;
  for (auto& cell : screen.cells[screen.cursor_row]) cell.attr = startup_attribute;
}

void FiftyRowsOfText() {
  vga::LoadSmallFont(vga::machine);
  for (int row = 0; row < pc::MostRows; ++row)
    for (auto& cell : vga::machine.cells[row]) cell = pc::Cell{'C', vga::DefaultAttribute};
}

void KeyAt(uint32_t at_ms, uint16_t key) { Schedule(ScriptEvent{at_ms, false, key}); }
void BreakAt(uint32_t at_ms) { Schedule(ScriptEvent{at_ms, true, 0}); }
void FailFileAttributes(uint16_t dos_error) { state.file_attribute_error = dos_error; }
void OnPause(std::function<void()> hook) { state.pause_hook = std::move(hook); }
void OnPortWrite(std::function<void()> hook) { state.port_hook = std::move(hook); }

int Run(void (*program)()) {
  try {
    program();
  } catch (const Exited& exited) {
    return exited.code;
  }
  throw std::logic_error("the program returned without ending through pc::Exit");
}

vga::Machine& Vga() { return vga::machine; }
uint32_t Now() { return state.now_ms; }
int KeysPending() { return pc::KeyCount(state.buffer); }
const std::vector<FileAttributeCall>& FileAttributeCalls() { return state.file_attribute_calls; }
uint64_t ExitOperation() { return state.exit_operation; }
int StartCalls() { return state.start_calls; }
const std::vector<PauseRecord>& Pauses() { return state.pauses; }

}  // namespace sim

namespace vga::hooks {

void ServiceCalled() { sim::Operation(); }

void Changed(Change what) {
  if (what == Change::Ports && sim::state.port_hook) sim::state.port_hook();
}

bool KeyWaiting() { return pc::KeysWaiting(sim::state.buffer); }

void WaitForKey(int limit_ms) { sim::WaitForEvent(static_cast<uint32_t>(limit_ms)); }

}  // namespace vga::hooks

namespace pc {

using sim::state;

void Start() {
  sim::Service();
  ++state.start_calls;
}

uint16_t ReadKey() {
  sim::Service();
  while (!KeysWaiting(state.buffer)) sim::WaitForEvent();
  return TakeKey(state.buffer);
}

bool BreakPending() {
  sim::Operation();
  return state.break_flag;
}

void ClearBreak() {
  sim::Service();
  state.break_flag = false;
}

void Pause(uint16_t delay_ms) {
  sim::Service();
  if (state.pause_hook) state.pause_hook();
  state.pauses.push_back(sim::PauseRecord{state.now_ms, delay_ms, vga::machine.dac[2]});
  state.now_ms += delay_ms;
  sim::Deliver();
}

uint16_t SetFileAttributes(const char* name, uint16_t attributes) {
  sim::Service();
  state.file_attribute_calls.push_back(sim::FileAttributeCall{name, attributes, state.operations});
  return state.file_attribute_error;
}

void Exit(uint8_t code) {
  sim::Service();
  state.exit_operation = state.operations;
  throw sim::Exited{code};
}

}  // namespace pc
