// The PC in a web page: the virtual VGA painted on a canvas, the keyboard
// fed from the page's key events, pauses on the browser's monotonic clock.
//
// The program runs as it would on the PC, straight through, and the page
// keeps running between its steps: every wait (a pause, a keyboard test
// that may wait, a read, the end) gives the browser back its thread
// through Asyncify, which unwinds the program's stack into memory and
// winds it up again when the wait is over. While the program waits the
// page paints the screen (kestravo_paint, at the display's frame rate)
// and takes key presses into the BIOS buffer (kestravo_key_down), as the
// VGA and the keyboard interrupt do while a DOS program runs.
//
// What the page sees of the run, for its visitors and for tests, is kept
// in the global `kestravo` (page.js).
#include <emscripten.h>

#include "pc/browser/frame.h"
#include "pc/browser/keys.h"
#include "pc/browser/page_font.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/schedule.h"
#include "pc/vga/services.h"

namespace {

// The longest text the page passes for a key's `code` or `key`.
constexpr int KeyTextBytes = 32;

struct Host {
  browser::Keyboard keyboard;
  pc::PauseSchedule schedule;
  browser::Frame frame;
  bool started;
  uint32_t steps;   // pauses begun
  int32_t hold_at;  // the pause at which the page asked the run to hold, or -1
  bool released;    // the page let the run go on from its hold
  char key_code[KeyTextBytes];
  char key_text[KeyTextBytes];
};

Host host = {};
bool hold_set = false;

// Waits until ms have passed (for ever when ms is negative), or sooner
// for a key press when on_key is set, or for the page's release of a hold
// when on_release is set.
EM_ASYNC_JS(void, WaitJs, (double ms, int on_key, int on_release), {
  await new Promise(function(resolve) {
    var timer = 0;
    function done() {
      clearTimeout(timer);
      Module.kestravoWakeOnKey = null;
      Module.kestravoWakeOnRelease = null;
      resolve();
    }
    if (ms >= 0) timer = setTimeout(done, ms);
    if (on_key) Module.kestravoWakeOnKey = done;
    if (on_release) Module.kestravoWakeOnRelease = done;
  });
});

EM_JS(void, WakeOnKeyJs, (), {
  if (Module.kestravoWakeOnKey) Module.kestravoWakeOnKey();
});

EM_JS(void, WakeOnReleaseJs, (), {
  if (Module.kestravoWakeOnRelease) Module.kestravoWakeOnRelease();
});

EM_JS(void, StepJs, (int step, int held), {
  kestravo.step = step;
  kestravo.held = !!held;
  if (kestravo.stepStarts && kestravo.stepStarts.length < kestravo.stepsToRecord)
    kestravo.stepStarts.push(performance.now());
});

EM_JS(void, ExitedJs, (int code), {
  kestravo.exitStatus = code;
  dispatchEvent(new CustomEvent("kestravo-exit", {detail: code}));
});

int64_t NowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

}  // namespace

// --- What the page calls ----------------------------------------------------
extern "C" {

EMSCRIPTEN_KEEPALIVE char* kestravo_key_code() { return host.key_code; }
EMSCRIPTEN_KEEPALIVE char* kestravo_key_text() { return host.key_text; }

// A keydown event whose code and key the page has just written; modifiers
// bit 0 Shift, 1 Ctrl, 2 Alt, 3 Meta. Returns 1 when the page should keep
// the key from the browser.
EMSCRIPTEN_KEEPALIVE int kestravo_key_down(int modifiers) {
  host.key_code[KeyTextBytes - 1] = '\0';
  host.key_text[KeyTextBytes - 1] = '\0';
  browser::KeyEvent event{host.key_code, host.key_text, (modifiers & 1) != 0, (modifiers & 2) != 0,
                          (modifiers & 4) != 0, (modifiers & 8) != 0};
  int before = pc::KeyCount(host.keyboard.buffer);
  bool keep = browser::KeyDown(host.keyboard, event);
  if (pc::KeyCount(host.keyboard.buffer) != before || host.keyboard.break_flag) WakeOnKeyJs();
  return keep ? 1 : 0;
}

// Brings the picture up to date for a frame of the display at now_ms.
// Returns 0 when nothing changed, else the rows of cells redrawn as
// first * 256 + end.
EMSCRIPTEN_KEEPALIVE int kestravo_paint(double now_ms) {
  if (!host.started) return 0;
  bool cursor_shown = raster::CursorShownAt(static_cast<uint32_t>(now_ms));
  browser::Redrawn redrawn = browser::UpdateFrame(host.frame, vga::machine, browser::PageFont, cursor_shown);
  return redrawn.first_row == redrawn.end_row ? 0 : redrawn.first_row << 8 | redrawn.end_row;
}

EMSCRIPTEN_KEEPALIVE uint8_t* kestravo_pixels() { return host.frame.rgba; }

// For tests: hold the run at the start of the pause with this index (the
// step: 0 is the first pause of the run), until kestravo_release. A
// release lets a hold go; the next hold may be asked for meanwhile.
EMSCRIPTEN_KEEPALIVE void kestravo_hold(int step) {
  host.hold_at = step;
  hold_set = true;
}

EMSCRIPTEN_KEEPALIVE void kestravo_release() {
  host.released = true;
  WakeOnReleaseJs();
}

}  // extern "C"

// --- What the shared services ask of this host ------------------------------
namespace vga::hooks {

// The page paints the model as it finds it, frame by frame.
void ServiceCalled() {}
void Changed(Change) {}

bool KeyWaiting() { return pc::KeysWaiting(host.keyboard.buffer); }

void WaitForKey(int limit_ms) { WaitJs(limit_ms, 1, 0); }

}  // namespace vga::hooks

// --- The PC's services ------------------------------------------------------
namespace pc {

void Start() {
  vga::PowerOn(vga::machine);
  if (!hold_set) host.hold_at = -1;
  host.started = true;
}

uint16_t ReadKey() {
  vga::OtherService();
  while (!KeysWaiting(host.keyboard.buffer)) WaitJs(-1, 1, 0);
  return TakeKey(host.keyboard.buffer);
}

bool BreakPending() { return host.keyboard.break_flag; }

void ClearBreak() {
  vga::OtherService();
  host.keyboard.break_flag = false;
}

void Pause(uint16_t delay_ms) {
  vga::OtherService();
  uint32_t step = host.steps++;
  bool hold = host.hold_at >= 0 && step == static_cast<uint32_t>(host.hold_at);
  StepJs(static_cast<int>(step), hold);
  if (hold) {
    host.released = false;
    while (!host.released) WaitJs(-1, 0, 1);
    StepJs(static_cast<int>(step), 0);
    RestartSchedule(host.schedule);
  }
  // Each pause ends a step after the end of the one before, so the time
  // spent between pauses, and a timer that fires late, do not add up.
  int64_t now_ns = NowNs();
  int64_t deadline_ns = NextDeadline(host.schedule, now_ns, int64_t{delay_ms} * 1000000);
  WaitJs(static_cast<double>(deadline_ns - now_ns) / 1e6, 0, 0);
}

// A page has no KESTRAVO.COM.
uint16_t SetFileAttributes(const char*, uint16_t) {
  vga::OtherService();
  return DosFileNotFound;
}

// DOS leaves the screen as the program left it, cursor and all; so does
// the page. The program's thread waits for ever, and the page goes on
// painting (the cursor blinks) and taking keys (nobody reads them).
void Exit(uint8_t code) {
  vga::OtherService();
  ExitedJs(code);
  for (;;) WaitJs(-1, 0, 0);
}

}  // namespace pc
