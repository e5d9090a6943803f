// The PC on a Linux terminal: a virtual VGA mirrored to the controlling
// terminal, its keyboard fed from what the terminal sends, a timer on the
// monotonic clock, and file attributes mapped onto permissions.
//
// What the user sees is a pure function of the model (render.h); what the
// terminal can do is decided from what it answers (terminals.h), asked in
// rounds (asking.h); what it sends is read (reading.h), cut into tokens
// (tokenizer.h) and sorted into keystrokes and answers (sorting.h); the
// POSIX plumbing is in tty.h. This file is the list of the PC's services over
// them, and the flush cycle that keeps the terminal up to date: the model
// is drawn before every pause, every keyboard test and the exit, and every
// way out hands the terminal back as it was found.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/schedule.h"
#include "pc/terminal/asking.h"
#include "pc/terminal/mark.h"
#include "pc/terminal/pacing.h"
#include "pc/terminal/reading.h"
#include "pc/terminal/render.h"
#include "pc/terminal/sorting.h"
#include "pc/terminal/terminals.h"
#include "pc/terminal/tty.h"
#include "pc/vga/services.h"

namespace {

struct Host {
  bool ours = false;         // we draw on the terminal; false once handed back
  bool handed_back = false;  // the program set the video mode
  bool dirty = true;         // the model changed since the last flush
  bool cut = false;          // a write was given up halfway through a sequence
  term::Profile profile;
  term::Shown shown;
  std::string out;
  term::Incoming in;
  term::Asking asking;
  term::Pacing pacing;
  pc::PauseSchedule schedule{};
};

Host host;

// What hands the terminal back after a crash, prebuilt, so that the
// handler only has to write it.
char crash_bytes[160];

// --- The terminal, drawn and handed back -----------------------------------

void Send(bool handing_back = false) {
  if (host.out.empty()) return;
  if (!tty::Write(host.out.data(), host.out.size(), handing_back) && !handing_back) host.cut = true;
  host.out.clear();
}

// For a shell that takes the terminal over in the middle of a run (a stop,
// a signal): the cursor to the bottom row of our screen, so what the shell
// writes lands below the picture. Terminals keep a position past their last
// row on the last row.
constexpr char ParkCursor[] = "\x1b[25;1H";

void ReadSize() { tty::Size(host.shown.columns, host.shown.rows); }

void BuildCrashBytes() {
  term::Shown scratch = host.shown;
  // Slot 2 is given back where the program may have changed it by then:
  // set by the questions, or on the palette's path. One never set is
  // never reset, since a reset gives the terminal's configured colour, not
  // one a theme's script may have set since.
  scratch.slot2_ours = host.shown.slot2_ours || host.profile.palette != term::Palette::Redraw;
  scratch.shape = term::Shape::Unknown;
  std::string bytes = ParkCursor;
  term::HandBack(host.profile, scratch, bytes);
  size_t length = bytes.size() < sizeof crash_bytes ? bytes.size() : 0;
  memcpy(crash_bytes, bytes.data(), length);
  tty::SetCrashBytes(crash_bytes, length);
}

// Hands the terminal back as it was found: palette slot, colours, cursor,
// settings. A write cut short by a signal is ended first by a CAN, which
// ends any sequence left unfinished.
void HandBackTerminal() {
  if (!host.ours) return;
  if (host.cut) host.out.insert(0, "\x18");
  host.cut = false;
  term::HandBack(host.profile, host.shown, host.out);
  Send(true);
  tty::RestoreSettings();
  host.ours = false;
}

void HandBackTerminalMidRun() {
  if (!host.ours) return;
  host.out += ParkCursor;
  host.shown.cursor_known = false;
  HandBackTerminal();
}

// What was drawn and not sent yet, when the screen is drawn again whole or
// handed back: superseded. The pieces end before a sequence, so nothing is
// left half sent.
void DropUnsent() {
  if (host.pacing.line != term::Line::Fast) host.out.clear();
}

void Repaint() {
  DropUnsent();
  ReadSize();
  term::ClearTerminal(host.shown, host.out);
  host.shown.shape = term::Shape::Unknown;
  host.dirty = true;
}

// Whether what the terminal sends must be read to be understood: an answer
// may still come, or a token has begun. Otherwise every byte waiting is a
// key, and the program tests for one without reading it.
bool MustRead() { return term::AnswersOutstanding(host.in) || term::Unfinished(host.in.tokenizer); }

// What is still in the terminal's input queue stays there for whatever runs
// next, unread. Only keys that had to be read go back to it, as they came,
// while its echo is still off; what has come since is read and sorted
// first, since given back after it would put it before the keys typed
// earlier, and an answer among it is no key.
void GiveBackKeys() {
  if (!host.ours) return;
  uint8_t bytes[term::UnreadRoom];
  if (!MustRead() && term::UnreadBytes(host.in, bytes) == 0) return;
  term::ReadInput(host.in, true);
  tty::GiveBackInput(bytes, term::UnreadBytes(host.in, bytes));
}

[[noreturn]] void EndBySignal(int sig) {
  GiveBackKeys();
  HandBackTerminalMidRun();
  tty::EndBySignal(sig);
}

// Acts on what the signals asked for.
void HandleSignals() {
  if (int sig = tty::TerminatingSignal()) EndBySignal(sig);
  if (tty::TakeStopRequest()) {
    HandBackTerminalMidRun();
    tty::StopHere();
  }
  // A stopped job that is killed, or left behind by its shell, gets the
  // signal to end together with the one to go on: it ends, and draws
  // nothing more over what holds the terminal now.
  if (int sig = tty::TerminatingSignal()) EndBySignal(sig);
  if (tty::TakeContinued()) {
    // The terminal is taken up again only by a job in the foreground; one
    // sent on in the background waits, drawing nothing, until it is
    // brought back (which continues it once more).
    if (tty::InForeground()) {
      tty::EnterRawMode();
      host.ours = tty::Raw();
      if (host.ours) Repaint();
    }
    pc::RestartSchedule(host.schedule);  // go on at the pace from here, never race to catch up
  }
  if (tty::TakeResized()) Repaint();
}

// The profile from the answers so far. One that changes what the terminal
// is has the screen drawn in the new form: its character set, cleared and
// drawn again whole; its colours or a palette slot it takes, the cells
// whose colour now goes another way. What else it says (what to give back
// at the end) is kept for then.
void TakeProfile(bool drawn = true) {
  term::Answers answers = term::AnswersSoFar(host.in, host.asking);
  term::Profile profile = term::DecideProfile(answers);
  bool redraw = profile.glyphs != host.profile.glyphs;
  bool recolour = profile.colours != host.profile.colours || profile.palette != host.profile.palette;
  host.profile = profile;
  // Whatever the answer, slot 2 may have changed: it is given back at the end.
  host.shown.slot2_ours = host.shown.slot2_ours || answers.slot2_set;
  BuildCrashBytes();
  if (redraw && drawn && host.ours) Repaint();
  if (recolour) host.dirty = true;
  // The line's round trip, as the start-up questions took it.
  if (host.asking.answered_ns > 0) host.pacing.round_trip_ns = host.asking.answered_ns - host.asking.asked_ns;
}

// Writes go paced until the line is known fast, and never once the screen
// is handed back: the sign-off goes at once.
bool Paced() { return !host.handed_back && host.pacing.line != term::Line::Fast; }

void Draw() {
  term::Render(term::View{&vga::machine, host.handed_back}, host.profile, host.shown, host.out);
  host.dirty = false;
}

// How long a flush waits for the answer to the first piece: a terminal on
// a fast line answers within it, and the first frame goes whole at once.
constexpr int FirstAnswerWaitMs = 50;

// What the window allows of what waits, with a request after it where none
// is on its way; its answer is the one after every answer still due to the
// start-up questions.
// True when a request went with it.
bool SendPiece(int64_t now) {
  size_t room = term::Allowed(host.pacing);
  size_t length = room == 0 ? 0 : term::PieceLength(host.out.data(), host.out.size(), room);
  std::string piece = host.out.substr(0, length);
  host.out.erase(0, length);
  term::Written(host.pacing, length);
  bool asked = term::WantsPing(host.pacing);
  if (asked) {
    term::Asked(host.pacing, now);
    piece += term::Fence;
    int due = host.in.replies ? host.in.fences_sent - host.in.fences_answered : 0;
    host.in.ping_answer = host.in.attributes_seen + static_cast<uint32_t>(due) + 1;
  }
  if (!piece.empty() && !tty::Write(piece.data(), piece.size(), false)) host.cut = true;
  return asked;
}

void Flush() {
  HandleSignals();
  // Answers that come late, over a link across the world. They are read
  // here, since a keyboard test with a key already waiting reads nothing.
  if (term::StillAsking(host.asking)) {
    term::ReadInput(host.in);
    if (term::TakeLateAnswers(host.in, host.asking)) TakeProfile();
  }
  if (!host.ours) return;  // handed back, and not taken up again yet
  // On a line slower than the cycle what is drawn goes in pieces, and the
  // model is drawn again only once they have gone (pacing.h).
  if (!Paced()) {
    if (host.dirty) Draw();
    Send();
    return;
  }
  int64_t now = tty::NowNs();
  if (host.pacing.ping_out) {
    // Read here, since a keyboard test with a key waiting reads nothing.
    term::ReadInput(host.in);
    if (host.in.attributes_seen >= host.in.ping_answer) term::Answered(host.pacing, now);
    term::GiveUpOnSilence(host.pacing, host.in.answers_seen > 0, now);
    if (!host.pacing.ping_out) host.in.ping_answer = 0;  // answered, or given up on
  }
  if (host.dirty && host.out.empty()) Draw();
  term::Starting(host.pacing, host.in.answers_seen > 0);
  // A fast line shows itself at once: the rest of the first frame goes now.
  if (SendPiece(now) && host.pacing.line == term::Line::Unknown) {
    int64_t give_up = now + int64_t{FirstAnswerWaitMs} * 1000000;
    while (host.in.attributes_seen < host.in.ping_answer && tty::NowNs() < give_up) {
      tty::WaitForInputOrSignal(tty::CeilMs(give_up - tty::NowNs()));
      term::ReadInput(host.in);
    }
    if (host.in.attributes_seen >= host.in.ping_answer) {
      term::Answered(host.pacing, tty::NowNs());
      if (host.pacing.line == term::Line::Fast) Send();
    }
  }
}

void AtExit() { HandBackTerminal(); }

// --- The keyboard ----------------------------------------------------------
//
// Keystrokes read from the terminal wait in the BIOS-sized buffer. While an
// answer may still come, what the terminal sends is read as it comes, in
// the pauses too, and sorted, answers from keys (sorting.h): the 50 ms rule
// can tell a key typed alone from an answer only when its bytes are read
// as they come. Once every question has been answered, a byte waiting is a
// key: a keyboard test tests for one without reading it, so the key that
// ends the program stays in the terminal's own queue for whatever runs
// next, as on the PC. Keys that had to be read are given back at the end.

void ReadInput() { term::ReadInput(host.in); }

// A key whose bytes have begun to come is a keystroke typed: wait the
// short while the rest of its sequence may take, counted from its first
// byte, so that it counts now. Left unfinished, it would become a
// keystroke only after the answer "nothing pending", and the hold would
// end on a key typed before it. A break or a signal is acted on meanwhile,
// as in the hold.
void AwaitRestOfKey() {
  while (!pc::KeysWaiting(host.in.keys) && !tty::BreakRaised()) {
    int64_t left = term::RestOfKeyLeftNs(host.in, tty::NowNs());
    if (left <= 0) break;
    tty::WaitForInputOrSignal(tty::CeilMs(left));
    HandleSignals();
    if (!host.ours) break;  // stopped, and sent on in the background: nothing to read until brought back
    ReadInput();
  }
  term::FinishStaleKey(host.in, tty::NowNs());
}

// Whether a keystroke is waiting now, in the buffer or in the terminal.
// What must be read is read and sorted first: an answer, however late, is
// never a key.
bool KeyWaitingNow() {
  if (pc::KeysWaiting(host.in.keys)) return true;
  if (MustRead()) {
    ReadInput();
    AwaitRestOfKey();
    if (pc::KeysWaiting(host.in.keys)) return true;
  }
  // A paste larger than the terminal's input queue comes in as the queue
  // is read: give the rest of it its moment before answering that nothing
  // is pending. A signal cuts the wait short.
  tty::Waiting waiting = tty::InputWaiting(tty::CeilMs(term::RestOfPasteLeftNs(host.in, tty::NowNs())));
  if (waiting == tty::Waiting::Nothing) host.in.pasting = false;  // the paste is all in
  if (waiting != tty::Waiting::Input) return false;
  if (!MustRead()) return true;  // a key, left where it is
  ReadInput();
  AwaitRestOfKey();
  return pc::KeysWaiting(host.in.keys);
}

// A pause while an answer may still come: what the terminal sends is read
// as it comes, so that keys typed alone are told from answers, and a key
// left unfinished counts at its time.
void SleepReading(int64_t deadline_ns) {
  int64_t until = deadline_ns;
  int64_t key_left = term::RestOfKeyLeftNs(host.in, tty::NowNs());
  if (key_left > 0 && tty::NowNs() + key_left < until) until = tty::NowNs() + key_left;
  tty::SleepUntil(until, true);
  term::ReadInput(host.in, true);  // a hang-up is acted on at the next keyboard test
  term::FinishStaleKey(host.in, tty::NowNs());
}

}  // namespace

// --- What the shared services ask of this host -----------------------------

namespace vga::hooks {

void ServiceCalled() {}

void Changed(Change what) {
  host.dirty = true;
  if (what != Change::Mode) return;
  // The screen is the user's again: cleared in the terminal's own colours,
  // its own palette slot and cursor.
  host.handed_back = true;
  DropUnsent();
  // Answers to the start-up queries that come from now on change nothing;
  // they are still read as answers, never as keys.
  term::StopAsking(host.asking);
  term::HandBack(host.profile, host.shown, host.out);
  term::ClearTerminal(host.shown, host.out);
}

// The terminal is brought up to date before every keyboard test.
bool KeyWaiting() {
  Flush();  // a resize or a resume repaints at once
  return KeyWaitingNow();
}

// Tested again with nothing done since: wait for a key (or the rest of
// one), a signal, or the idle rule's time, whichever comes first.
void WaitForKey(int limit_ms) {
  tty::WaitForInputOrSignal(term::UnfinishedKey(host.in.tokenizer) ? term::UnfinishedKeyMs : limit_ms);
}

}  // namespace vga::hooks

namespace pc {

void Start() {
  if (int error = tty::Open()) {
    fprintf(stderr, "kestravo: needs a terminal to show the advertisement on, and has none (%s)\n",
            strerror(error));
    exit(1);
  }
  setlocale(LC_CTYPE, "");
  atexit(AtExit);
  tty::EnterRawMode();
  host.ours = tty::Raw();
  ReadSize();
  vga::PowerOn(vga::machine);
  term::StartAsking(host.in, host.asking);
  host.shown.slot2 = term::ProbeColour;
  host.cut = host.asking.cut;
  TakeProfile(false);
  term::ClearTerminal(host.shown, host.out);
  Send();
}

uint16_t ReadKey() {
  vga::OtherService();
  Flush();
  while (!KeysWaiting(host.in.keys)) {
    if (tty::BreakRaised()) return CtrlBreakKeystroke;
    ReadInput();
    term::FinishStaleKey(host.in, tty::NowNs());
    if (KeysWaiting(host.in.keys)) break;
    tty::WaitForInputOrSignal(term::UnfinishedKey(host.in.tokenizer) ? term::UnfinishedKeyMs : -1);
    HandleSignals();
  }
  return term::ReadKey(host.in);
}

bool BreakPending() { return tty::BreakRaised(); }

void ClearBreak() {
  vga::OtherService();
  tty::ClearBreak();
}

void Pause(uint16_t delay_ms) {
  vga::OtherService();
  Flush();
  int64_t step = delay_ms * int64_t{1000000};
  int64_t deadline = NextDeadline(host.schedule, tty::NowNs(), step);
  while (tty::NowNs() < deadline) {
    if (host.ours && MustRead())
      SleepReading(deadline);
    else
      tty::SleepUntil(deadline);
    Flush();  // a resize or a resume repaints at once
    if (!host.schedule.started) deadline = NextDeadline(host.schedule, tty::NowNs(), step);
  }
}

uint16_t SetFileAttributes(const char* name, uint16_t attributes) {
  vga::OtherService();
  return term::SetDosAttributes(name, attributes);
}

void Exit(uint8_t code) {
  Flush();
  // The shell goes on where the machine's cursor is, hidden or not.
  if (host.ours) term::PlaceCursor(term::View{&vga::machine, host.handed_back}, host.profile, host.shown, host.out);
  GiveBackKeys();
  HandBackTerminal();
  exit(code);
}

}  // namespace pc
