// The PC on a Linux terminal: a virtual VGA mirrored to the controlling
// terminal, a keyboard read from it, a timer on the monotonic clock, and
// file attributes mapped onto permissions.
//
// The terminal is the controlling one (/dev/tty), whatever standard input
// and output are redirected to. Its settings are saved at start and put back
// on every way out. Signal handlers only record what happened and wake the
// main path through a pipe; the main path acts on it between two writes, so
// no escape sequence is ever cut in half.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "pc/pc.h"
#include "pc/terminal/input.h"
#include "pc/terminal/mark.h"
#include "pc/terminal/render.h"
#include "pc/vga/vga.h"

namespace {

// How long the terminal may take to answer the start-up queries. Every
// terminal we know answers the device-attributes request at once; over a
// slow link this still leaves room.
constexpr int ReplyWaitMs = 500;
// How long an unfinished escape sequence waits for the rest of itself
// before it counts as a key of its own (a lone ESC, say).
constexpr int UnfinishedKeyMs = 50;
// More than anyone types in the longest time keys wait unread (the fade and
// the first pass of the colour cycle, under 7 s): bytes read in one go are
// a paste.
constexpr ssize_t PasteBytes = 1024;
// While the program polls the keyboard and nothing else, each test may
// sleep this long for input or a signal, so that the poll costs no CPU.
constexpr int IdlePollMs = 100;

volatile sig_atomic_t break_raised = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t terminating_signal = 0;

struct Host {
  int tty = -1;
  int wake[2] = {-1, -1};  // signal handlers write a byte here
  struct termios saved;
  bool raw = false;
  bool ours = false;        // we draw on the terminal; false once handed back
  bool giving_back = false; // the last bytes are going out: a signal waits
  bool cut = false;         // a write was given up halfway through a sequence

  vga::Machine vga;
  bool handed_back = false;  // the program set the video mode
  bool dirty = true;         // the model changed since the last flush
  term::Profile profile;
  term::Shown shown;
  std::string out;

  term::InputParser parser;
  long keys_queued = 0;       // keystrokes read from the terminal, not yet taken
  uint16_t last_key = 0;
  bool awaiting_fence = false;  // a device-attributes answer is still to come
  timespec unfinished_since{};
  bool pasting = false;  // a paste is coming in; its last part was read at:
  timespec paste_read{};
  bool polling_idle = false;

  bool deadline_set = false;
  timespec deadline{};
};

Host host;

// What hands the terminal back, prebuilt so that a fatal signal's handler
// only has to write it.
char restore_bytes[160];
size_t restore_length = 0;

// --- time -------------------------------------------------------------

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

long long Nanoseconds(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

timespec FromNanoseconds(long long ns) {
  timespec t;
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}

long long MillisecondsSince(const timespec& t) { return (Nanoseconds(Now()) - Nanoseconds(t)) / 1000000; }

// --- signals ----------------------------------------------------------

void Wake() {
  int saved_errno = errno;
  char byte = 0;
  ssize_t ignored = write(host.wake[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

void OnSignal(int sig) {
  switch (sig) {
    case SIGINT: break_raised = 1; break;
    case SIGWINCH: resized = 1; break;
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: continued = 1; break;
    default: terminating_signal = sig; break;
  }
  Wake();
}

// Nothing here but write(2) and tcsetattr(3), both safe in a handler.
void OnFatalSignal(int sig) {
  if (host.tty >= 0) {
    ssize_t ignored = write(host.tty, restore_bytes, restore_length);
    (void)ignored;
    if (host.raw) tcsetattr(host.tty, TCSANOW, &host.saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// --- the terminal ------------------------------------------------------

void RestoreSettings() {
  if (host.raw) tcsetattr(host.tty, TCSANOW, &host.saved);  // TCSANOW: unread keys stay
  host.raw = false;
}

[[noreturn]] void TerminalGone() {
  // Nothing more can be shown; give back what can still be given back.
  RestoreSettings();
  _exit(1);
}

// How long the bytes that hand the terminal back may wait for a terminal
// that has stopped reading (a held scroll, a stalled link) before the
// program gives up on them and ends all the same.
constexpr int GiveBackWaitMs = 1000;

// The descriptor does not block, so that a terminal that stops reading
// cannot hold off a signal to end or to stop: the write then gives up, and
// the bytes that hand the terminal back begin with a CAN, which ends any
// sequence left unfinished.
void WriteAll(const char* bytes, size_t length) {
  timespec start = Now();
  while (length > 0) {
    ssize_t n = write(host.tty, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      int timeout = -1;
      if (host.giving_back) {
        long long left = GiveBackWaitMs - MillisecondsSince(start);
        if (left <= 0) return;
        timeout = static_cast<int>(left);
      }
      pollfd p[2] = {{host.tty, POLLOUT, 0}, {host.wake[0], POLLIN, 0}};
      poll(p, host.giving_back ? 1 : 2, timeout);
      if (!host.giving_back && (terminating_signal || stop_requested)) {
        host.cut = true;
        return;
      }
    } else {
      TerminalGone();
    }
  }
}

void Send() {
  if (host.out.empty()) return;
  WriteAll(host.out.data(), host.out.size());
  host.out.clear();
}

void EnterRawMode() {
  struct termios raw = host.saved;
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // keys one at a time, not echoed,
                                              // no Ctrl-V literal-next
  raw.c_lflag |= ISIG;                        // Ctrl-C, Ctrl-Z, Ctrl-\ stay signals
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);  // Ctrl-S and Ctrl-Q are keys, CR stays CR
  raw.c_cc[VMIN] = 1;                         // a read after poll never waits
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(host.tty, TCSANOW, &raw) == 0) host.raw = host.ours = true;
}

void ReadSize() {
  struct winsize size;
  if (ioctl(host.tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    host.shown.columns = size.ws_col;
    host.shown.rows = size.ws_row;
  }
}

// For a shell that takes the terminal over in the middle of a run (a stop,
// a signal): the cursor to the bottom row of our screen, so what the shell
// writes lands below the picture. Terminals keep a position past their last
// row on the last row.
constexpr char ParkCursor[] = "\x1b[25;1H";

void BuildRestoreBytes() {
  term::Shown scratch = host.shown;
  scratch.slot2_ours = true;
  scratch.shape = term::Shape::Unknown;
  std::string bytes = ParkCursor;
  term::HandBack(host.profile, scratch, bytes);
  restore_length = bytes.size() < sizeof restore_bytes ? bytes.size() : 0;
  memcpy(restore_bytes, bytes.data(), restore_length);
}

// Hands the terminal back as it was found: palette slot, colours, cursor,
// settings.
void HandBackTerminal() {
  if (host.tty < 0 || !host.ours) return;
  std::string unsent = host.cut ? "\x18" : "";  // CAN: ends a sequence cut short
  host.cut = false;
  host.out.insert(0, unsent);
  term::HandBack(host.profile, host.shown, host.out);
  host.giving_back = true;
  Send();
  host.giving_back = false;
  RestoreSettings();
  host.ours = false;
}


void HandBackTerminalMidRun() {
  if (!host.ours) return;
  host.out += ParkCursor;
  host.shown.cursor_known = false;
  HandBackTerminal();
}

void AtExit() { HandBackTerminal(); }

// --- keyboard ------------------------------------------------------------

void Take(const term::Token& token, term::Token* replies, int& reply_count, int reply_room) {
  if (token.kind == term::TokenKind::Key) {
    if (host.keys_queued < (1L << 30)) ++host.keys_queued;
    host.last_key = token.key;
    return;
  }
  if (token.kind == term::TokenKind::DeviceAttributes) host.awaiting_fence = false;
  if (replies && reply_count < reply_room) replies[reply_count++] = token;
}

// Reads what the terminal has sent so far, without waiting.
void ReadInput(term::Token* replies = nullptr, int* reply_count = nullptr, int reply_room = 0) {
  int ignored_count = 0;
  int& count = reply_count ? *reply_count : ignored_count;
  for (;;) {
    pollfd p{host.tty, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) TerminalGone();
    uint8_t bytes[4096];
    ssize_t n = read(host.tty, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) TerminalGone();
    if (n >= PasteBytes) host.pasting = true;
    if (host.pasting) host.paste_read = Now();
    for (ssize_t i = 0; i < n; ++i) {
      term::Token tokens[2];
      int made = term::Feed(host.parser, bytes[i], tokens);
      for (int t = 0; t < made; ++t) Take(tokens[t], replies, count, reply_room);
    }
    if (term::Unfinished(host.parser)) host.unfinished_since = Now();
    if (n < static_cast<ssize_t>(sizeof bytes)) break;
  }
}

// An unfinished sequence that has waited long enough is a key of its own.
void FinishStaleInput() {
  term::Token token;
  if (term::Unfinished(host.parser) && MillisecondsSince(host.unfinished_since) >= UnfinishedKeyMs &&
      term::Finish(host.parser, token))
  {
    int unused = 0;
    Take(token, nullptr, unused, 0);
  }
}

// Waits up to timeout_ms for input on the terminal or for a signal.
void WaitForInputOrSignal(int timeout_ms, bool with_input) {
  pollfd p[2] = {{host.wake[0], POLLIN, 0}, {host.tty, POLLIN, 0}};
  int ready = poll(p, with_input ? 2 : 1, timeout_ms);
  if (ready > 0 && (p[0].revents & POLLIN)) {
    char drain[64];
    while (read(host.wake[0], drain, sizeof drain) > 0) {
    }
  }
  if (ready > 0 && with_input && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) TerminalGone();
}

// A key whose bytes have begun to come is a keystroke typed: waits the
// short while the rest of its sequence may take, so that it is counted
// now. Left unfinished, it would become a keystroke only after the answer
// "nothing pending", and the hold would end on a key typed before it.
void AwaitRestOfKey() {
  while (term::Unfinished(host.parser) && host.keys_queued == 0) {
    long long left_ms = UnfinishedKeyMs - MillisecondsSince(host.unfinished_since);
    if (left_ms <= 0) break;
    WaitForInputOrSignal(static_cast<int>(left_ms), true);
    ReadInput();
  }
}

// --- what the terminal can do ------------------------------------------

bool IsLinuxConsole() {
  int type = 0;
  return ioctl(host.tty, KDGKBTYPE, &type) == 0;
}

// Sends the queries and waits for the device-attributes answer that fences
// them (or for the time to run out); returns the replies that came.
int Ask(const char* queries, term::Token* replies, int room) {
  host.out += queries;
  host.out += "\x1b[c";
  Send();
  host.awaiting_fence = true;
  int count = 0;
  timespec start = Now();
  while (host.awaiting_fence) {
    long long left = ReplyWaitMs - MillisecondsSince(start);
    if (left <= 0) break;
    WaitForInputOrSignal(static_cast<int>(left), true);
    ReadInput(replies, &count, room);
  }
  return count;
}

const term::Token* FindColourReply(const term::Token* replies, int count) {
  for (int i = 0; i < count; ++i)
    if (replies[i].kind == term::TokenKind::ColourReply && replies[i].colour_valid &&
        (replies[i].slot == 2 || replies[i].slot == -1))
      return &replies[i];
  return nullptr;
}

// Learns what the terminal does from what it answers, not from what TERM or
// terminfo claim: several terminals that advertise a settable palette ignore
// it, one answers the colour query and still ignores every change, others
// lack the capability in terminfo and honour it. So: read slot 2 (the colour
// to give back), set it to the green of text colour 2, and read it again.
// A terminal that shows the new colour in its answer has taken it.
void LearnTerminal() {
  const char* codeset = nl_langinfo(CODESET);
  if (strcmp(codeset, "UTF-8") == 0)
    host.profile.glyphs = term::Glyphs::Unicode;
  else if (strcmp(codeset, "IBM437") == 0 || strcmp(codeset, "CP437") == 0)
    host.profile.glyphs = term::Glyphs::Cp437;
  else
    host.profile.glyphs = term::Glyphs::StandIns;
  host.parser.utf8 = host.profile.glyphs == term::Glyphs::Unicode;

  if (IsLinuxConsole()) {
    // Its palette is the PC's own, set through ESC ] P, and an OSC it does
    // not know would show as text: no queries are sent to it at all.
    host.profile.colours = term::Colours::LinuxConsole16;
    host.profile.palette = term::Palette::LinuxConsole;
    host.profile.cursor_shapes = term::CursorShapes::LinuxConsole;
    host.shown.slot2_ours = false;
    return;
  }

  term::Token replies[8];
  int count = Ask("\x1b]4;2;?\x1b\\\x1b[>c", replies, 8);
  if (host.awaiting_fence) {
    // A terminal that answers not even the device-attributes request is an
    // old or a plain one: it may well draw no direct colour (Eterm shows it
    // all grey), while 256 colours are nearly everywhere. Every step is drawn.
    host.profile.colours = term::Colours::Nearest256;
    return;
  }
  if (const term::Token* original = FindColourReply(replies, count)) {
    host.profile.slot2_original_known = true;
    host.profile.slot2_original = original->colour;
  }
  for (int i = 0; i < count; ++i)
    if (replies[i].kind == term::TokenKind::SecondaryAttributes && replies[i].first_parameter == 83)
      host.profile.colours = term::Colours::Nearest256;  // GNU screen greys out direct colour

  term::Rgb8 green = pc::Scale6To8(pc::StandardColour(2));
  char set[48];
  snprintf(set, sizeof set, "\x1b]4;2;rgb:%02x/%02x/%02x\x1b\\\x1b]4;2;?\x1b\\", green.red, green.green,
           green.blue);
  count = Ask(set, replies, 8);
  // Whatever the answer, slot 2 may have changed: it is given back at the end.
  host.shown.slot2_ours = true;
  host.shown.slot2 = green;
  const term::Token* readback = FindColourReply(replies, count);
  if (readback && readback->colour == green) host.profile.palette = term::Palette::Osc4;
}

void Repaint() {
  ReadSize();
  term::ClearTerminal(host.shown, host.out);
  host.shown.shape = term::Shape::Unknown;
  host.dirty = true;
}

void Flush();

[[noreturn]] void EndOfSignal(int sig) {
  HandBackTerminalMidRun();
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

// Acts on what the signal handlers recorded.
void HandleSignals() {
  if (terminating_signal) EndOfSignal(terminating_signal);
  if (stop_requested) {
    stop_requested = 0;
    HandBackTerminalMidRun();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, OnSignal);
    continued = 1;
  }
  // A stopped job that is killed, or left behind by its shell, gets the
  // signal to end together with the one to go on: it ends, and draws
  // nothing more over what holds the terminal now.
  if (terminating_signal) EndOfSignal(terminating_signal);
  if (continued) {
    continued = 0;
    // The terminal is taken up again only by a job in the foreground; one
    // sent on in the background waits, drawing nothing, until it is
    // brought back (which continues it once more).
    if (tcgetpgrp(host.tty) == getpgrp()) {
      EnterRawMode();
      if (host.ours) Repaint();
    }
    host.deadline_set = false;  // go on at the pace from here, never race to catch up
  }
  if (resized) {
    resized = 0;
    Repaint();
  }
}

void Flush() {
  HandleSignals();
  if (!host.ours) return;  // handed back, and not taken up again yet
  if (host.dirty) {
    term::View view{&host.vga, host.handed_back};
    term::Render(view, host.profile, host.shown, host.out);
    host.dirty = false;
  }
  Send();
}

void NotIdle() { host.polling_idle = false; }

}  // namespace

namespace pc {

void Start() {
  host.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (host.tty < 0 || tcgetattr(host.tty, &host.saved) != 0) {
    fprintf(stderr, "kestravo: needs a terminal to show the advertisement on, and has none (%s)\n",
            strerror(host.tty < 0 ? errno : ENOTTY));
    exit(1);
  }
  setlocale(LC_CTYPE, "");
  if (pipe2(host.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    fprintf(stderr, "kestravo: %s\n", strerror(errno));
    exit(1);
  }
  for (int sig : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGQUIT}) Install(sig, OnSignal);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(sig, OnFatalSignal);
  signal(SIGPIPE, SIG_IGN);
  atexit(AtExit);

  EnterRawMode();
  ReadSize();
  vga::PowerOn(host.vga);
  LearnTerminal();
  BuildRestoreBytes();
  term::ClearTerminal(host.shown, host.out);
  Send();
}

uint8_t VideoMode() { return host.vga.mode; }

void SetVideoMode(uint8_t mode) {
  NotIdle();
  vga::SetMode(host.vga, mode);
  // The screen is the user's again: cleared in the terminal's own colours,
  // its own palette slot and cursor.
  host.handed_back = true;
  // Answers to the start-up queries that have not come by now will not
  // come: from here on a byte waiting in the terminal is a keystroke, left
  // there unread for whatever runs next.
  host.awaiting_fence = false;
  term::HandBack(host.profile, host.shown, host.out);
  term::ClearTerminal(host.shown, host.out);
  host.dirty = true;
}

void SetCursorType(uint16_t cx) {
  NotIdle();
  host.vga.cursor_type = cx;
  host.dirty = true;
}

void SetCursorPosition(int column, int row) {
  host.vga.cursor_column = column;
  host.vga.cursor_row = row;
  host.dirty = true;
}

void CursorPosition(int& column, int& row) {
  column = host.vga.cursor_column;
  row = host.vga.cursor_row;
}

int ScreenColumns() { return ColumnsOfMode(host.vga.mode); }
int ScreenRows() { return host.vga.rows; }

Cell ReadCell(int column, int row) { return host.vga.cells[row][column]; }

void WriteCell(int column, int row, Cell cell) {
  NotIdle();
  host.vga.cells[row][column] = cell;
  host.dirty = true;
}

void OutPort(uint16_t port, uint8_t value) {
  NotIdle();
  vga::OutPort(host.vga, port, value);
  host.dirty = true;
}

bool KeyPending() {
  Flush();
  bool again = host.polling_idle;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (host.keys_queued > 0) break;
    if (host.awaiting_fence || term::Unfinished(host.parser)) {
      // Late answers to the start-up queries may still come: read, so they
      // are dropped rather than taken for keys.
      ReadInput();
      AwaitRestOfKey();
      FinishStaleInput();
    } else {
      // A keystroke waiting in the terminal is left there unread: the one
      // that ends the program stays for whatever runs next.
      //
      // A paste larger than the terminal's input queue comes in as the
      // queue is read, each part a moment after the last was taken. Before
      // answering that nothing is pending, give the rest that moment, the
      // time a key's sequence has to come whole; else the middle of a paste
      // would count as a key typed after it. A signal cuts it short.
      int wait_ms = 0;
      if (host.pasting) {
        long long left_ms = UnfinishedKeyMs - MillisecondsSince(host.paste_read);
        wait_ms = left_ms > 0 ? static_cast<int>(left_ms) : 0;
      }
      pollfd p[2] = {{host.tty, POLLIN, 0}, {host.wake[0], POLLIN, 0}};
      int ready = poll(p, wait_ms > 0 ? 2 : 1, wait_ms);
      if (ready > 0 && p[0].revents) {
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) TerminalGone();
        host.polling_idle = false;
        return true;
      }
      if (ready == 0) host.pasting = false;
    }
    if (host.keys_queued > 0 || !again || attempt == 1) break;
    int timeout = term::Unfinished(host.parser) ? UnfinishedKeyMs : IdlePollMs;
    WaitForInputOrSignal(timeout, true);
    Flush();
  }
  bool pending = host.keys_queued > 0;
  host.polling_idle = !pending;
  return pending;
}

uint16_t ReadKey() {
  NotIdle();
  Flush();
  while (host.keys_queued == 0) {
    if (break_raised) return 0x0000;  // as the BIOS buffers Ctrl-Break
    ReadInput();
    FinishStaleInput();
    if (host.keys_queued > 0) break;
    WaitForInputOrSignal(term::Unfinished(host.parser) ? UnfinishedKeyMs : -1, true);
    HandleSignals();
  }
  --host.keys_queued;
  return host.last_key;
}

bool BreakPending() { return break_raised != 0; }

void ClearBreak() { break_raised = 0; }

void Pause(uint16_t delay_ms) {
  NotIdle();
  Flush();
  // Pauses keep to a schedule of deadlines, so the time spent drawing does
  // not add up over a run. After a stop, or anything else that put us more
  // than one pause behind, the schedule starts again from now.
  long long step = delay_ms * 1000000LL;
  long long now = Nanoseconds(Now());
  if (!host.deadline_set || now - Nanoseconds(host.deadline) > step) host.deadline = FromNanoseconds(now);
  host.deadline = FromNanoseconds(Nanoseconds(host.deadline) + step);
  host.deadline_set = true;
  for (;;) {
    long long left_ns = Nanoseconds(host.deadline) - Nanoseconds(Now());
    if (left_ns <= 0) break;
    timespec timeout = FromNanoseconds(left_ns);
    pollfd p{host.wake[0], POLLIN, 0};
    if (ppoll(&p, 1, &timeout, nullptr) > 0) {
      char drain[64];
      while (read(host.wake[0], drain, sizeof drain) > 0) {
      }
    }
    bool was_set = host.deadline_set;
    Flush();  // a resize or a resume repaints at once
    if (was_set && !host.deadline_set) {
      host.deadline = FromNanoseconds(Nanoseconds(Now()) + step);
      host.deadline_set = true;
    }
  }
}

uint16_t SetFileAttributes(const char* name, uint16_t attributes) {
  NotIdle();
  return term::SetDosAttributes(name, attributes);
}

void Exit(uint8_t code) {
  Flush();
  // The shell goes on where the machine's cursor is, hidden or not.
  if (host.ours) term::PlaceCursor(term::View{&host.vga, host.handed_back}, host.profile, host.shown, host.out);
  HandBackTerminal();
  exit(code);
}

}  // namespace pc
