// The PC in a web page: the virtual VGA painted on a canvas, the keyboard
// fed from the page's key events, pauses on the browser's monotonic clock.
//
// The program runs as it would on the PC, straight through, and the page
// keeps running between its steps: every wait (a pause, a keyboard test
// that may wait, a read, the end) gives the browser back its thread
// through Asyncify, which unwinds the program's stack into memory and
// winds it up again when the wait is over. Just before each wait the
// picture on the canvas is brought up to date, in the same task, so a step
// of the cycle wakes the page once; when the program has changed nothing
// the canvas shows since the last wait, that costs nothing. While the
// program waits the page takes key presses into the BIOS buffer
// (kestravo_key_down), as the keyboard interrupt does while a DOS program
// runs, and redraws the cursor when its blink changes (kestravo_paint).
//
// The host reaches the page through the object `kestravoPage` that the
// page gives each run of the program (page.js): `put` the changed rectangle
// of the picture, `step`, `blinks` and `exited`. The program runs on the
// page's thread or in a worker that owns the canvas; the host is the same.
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
  uint32_t steps;     // pauses begun
  int32_t hold_at;    // the pause at which the page asked the run to hold, or -1
  bool released;      // the page let the run go on from its hold
  bool blinks;        // the page was told that the cursor blinks
  bool changed;       // a service changed the screen since it was last shown
  bool cursor_shown;  // the blink's phase when it was last shown
  bool hidden;        // the page is not shown (a tab in the background)
  char key_code[KeyTextBytes];
  char key_text[KeyTextBytes];
};

Host host = {};
bool hold_set = false;

// Waits until ms have passed (for ever when ms is negative), or sooner
// for a key press when on_key is set, or for the page's release of a hold
// when on_release is set. Asyncify unwinds the program here and winds it
// up again from the timer's own task (the link names WaitJs among the
// imports that may do so), with no promise between them. A key or a
// release comes while the page is inside the program (kestravo_key_down,
// kestravo_release), which must return before it is wound up again: that
// wake-up waits for the end of the page's call.
EM_JS(void, WaitJs, (double ms, int on_key, int on_release), {
  Asyncify.handleSleep(function(wakeUp) {
    var timer = 0;
    function done() {
      clearTimeout(timer);
      Module.kestravoWakeOnKey = null;
      Module.kestravoWakeOnRelease = null;
    }
    function woken() {
      done();
      queueMicrotask(wakeUp);
    }
    if (ms >= 0) timer = setTimeout(function() { done(); wakeUp(); }, ms);
    if (on_key) Module.kestravoWakeOnKey = woken;
    if (on_release) Module.kestravoWakeOnRelease = woken;
  });
});

EM_JS(void, WakeOnKeyJs, (), {
  if (Module.kestravoWakeOnKey) Module.kestravoWakeOnKey();
});

EM_JS(void, WakeOnReleaseJs, (), {
  if (Module.kestravoWakeOnRelease) Module.kestravoWakeOnRelease();
});

EM_JS(void, StepJs, (int step, int held), { Module.kestravoPage.step(step, !!held); });

EM_JS(void, ExitedJs, (int code), { Module.kestravoPage.exited(code); });

// Puts the rectangle of the picture (RGBA, 720 x 400, in the program's
// memory, which never grows) at x, y, width by height pixels on the canvas.
EM_JS(void, PutJs, (const uint32_t* rgba, int x, int y, int width, int height), {
  if (!Module.kestravoImage)
    Module.kestravoImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 720 * 400 * 4), 720, 400);
  Module.kestravoPage.put(Module.kestravoImage, x, y, width, height);
});

// Whether the cursor is on the screen, so that its blink needs a timer.
EM_JS(void, BlinksJs, (int blinks), { Module.kestravoPage.blinks(!!blinks); });

int64_t NowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// Brings the canvas up to date with the screen as it is at now_ms. While
// the page is hidden nothing is drawn; what changed meanwhile is drawn when
// it shows again.
void Present(double now_ms) {
  if (host.hidden) return;
  bool cursor_shown = raster::CursorShownAt(static_cast<uint32_t>(now_ms));
  if (!host.changed && (cursor_shown == host.cursor_shown || !host.blinks)) return;
  host.changed = false;
  host.cursor_shown = cursor_shown;
  browser::Redrawn redrawn = browser::UpdateFrame(host.frame, vga::machine, browser::PageFont, cursor_shown);
  if (redrawn.first_row != redrawn.end_row)
    PutJs(host.frame.pixels, redrawn.first_column * raster::CellWidth, redrawn.first_row * raster::CellHeight,
          (redrawn.end_column - redrawn.first_column) * raster::CellWidth,
          (redrawn.end_row - redrawn.first_row) * raster::CellHeight);
  bool blinks = raster::CursorShows(vga::machine.cursor_type);
  if (blinks != host.blinks) BlinksJs(blinks);
  host.blinks = blinks;
}

// Every wait shows the screen first: what the program did since the last
// wait is what the PC's monitor would show during it.
void Wait(double ms, int on_key, int on_release) {
  Present(emscripten_get_now());
  WaitJs(ms, on_key, on_release);
}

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

// Whether the page should keep the key just written from the browser, by
// the same rules as kestravo_key_down, without taking it: the page asks a
// copy of the program that never runs while the one that plays runs in a
// worker.
EMSCRIPTEN_KEEPALIVE int kestravo_key_keeps(int modifiers) {
  host.key_code[KeyTextBytes - 1] = '\0';
  host.key_text[KeyTextBytes - 1] = '\0';
  browser::KeyEvent event{host.key_code, host.key_text, (modifiers & 1) != 0, (modifiers & 2) != 0,
                          (modifiers & 4) != 0, (modifiers & 8) != 0};
  browser::Keyboard scratch = {};
  return browser::KeyDown(scratch, event) ? 1 : 0;
}

// Brings the canvas up to date at now_ms, for the cursor's blink while the
// program waits.
EMSCRIPTEN_KEEPALIVE void kestravo_paint(double now_ms) {
  if (host.started) Present(now_ms);
}

// Whether the page is shown: a tab in the background paints nothing, and
// the program goes on at its pace meanwhile, so that it is where it should
// be when the tab shows again.
EMSCRIPTEN_KEEPALIVE void kestravo_shown(int shown) { host.hidden = shown == 0; }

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

// The page paints the model as it finds it, before each wait.
void ServiceCalled() {}
void Changed(Change) { host.changed = true; }

bool KeyWaiting() { return pc::KeysWaiting(host.keyboard.buffer); }

void WaitForKey(int limit_ms) { Wait(limit_ms, 1, 0); }

}  // namespace vga::hooks

// --- The PC's services ------------------------------------------------------
namespace pc {

void Start() {
  vga::PowerOn(vga::machine);
  host.changed = true;
  if (!hold_set) host.hold_at = -1;
  host.started = true;
}

uint16_t ReadKey() {
  vga::OtherService();
  while (!KeysWaiting(host.keyboard.buffer)) Wait(-1, 1, 0);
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
    while (!host.released) Wait(-1, 0, 1);
    StepJs(static_cast<int>(step), 0);
    RestartSchedule(host.schedule);
  }
  // Each pause ends a step after the end of the one before, so the time
  // spent between pauses, and a timer that fires late, do not add up.
  Present(emscripten_get_now());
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
// the page, until the visitor plays it again (page.js starts a fresh copy
// of the program then). This one's thread waits for ever, its cursor
// blinking meanwhile.
void Exit(uint8_t code) {
  vga::OtherService();
  Present(emscripten_get_now());
  ExitedJs(code);
  for (;;) Wait(-1, 0, 0);
}

}  // namespace pc
