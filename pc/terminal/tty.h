// The controlling terminal, as POSIX gives it: opening it, its settings
// and their restore, the signals that reach the program through it, writes
// that a stalled terminal cannot hold up for ever, and the waits for input,
// for a signal or for a time. The only unit of the terminal host that calls
// termios, signals and poll.
//
// Signal handlers only record what happened and wake the waits through a
// pipe; the host acts on it between two writes, so no escape sequence is
// ever cut in half by our own hand. The one exception is a fatal signal
// (a crash), whose handler writes the prebuilt hand-back bytes and puts the
// settings back itself.
#ifndef KESTRAVO_PC_TERMINAL_TTY_H
#define KESTRAVO_PC_TERMINAL_TTY_H

#include <stddef.h>
#include <stdint.h>

namespace tty {

// Opens /dev/tty, whatever standard input and output are, saves its
// settings and installs the handlers. Returns 0, or the errno of what failed.
int Open();

// Raw mode, from the settings the terminal has now (read again each time
// it is taken up, after a stop as at the start).
void EnterRawMode();
// Puts the settings back as they were when last taken up, with TCSANOW:
// unread keys stay.
void RestoreSettings();
// Whether we hold the terminal in raw mode: false once handed back, and
// after a stop until taken up again.
bool Raw();

bool IsLinuxConsole();
// The terminal's size; false when it does not say.
bool Size(int& columns, int& rows);
// Whether our process group owns the terminal (a job in the foreground).
bool InForeground();

// Puts bytes into the terminal's input queue, as if typed (TIOCSTI), for
// whatever reads the terminal after the program; they pass the line
// discipline under the settings of the moment, so this is done with echo
// off and the user's own input flags back (ICRNL and the rest: a CR given
// back reaches a shell's read as the typed one would). A kernel that
// refuses it (Linux with legacy_tiocsti off) loses them.
void GiveBackInput(const uint8_t* bytes, size_t length);

// What a fatal signal's handler writes before the settings go back.
void SetCrashBytes(const char* bytes, size_t length);

// Writes everything, waiting for a terminal that is slow to read. While
// handing back, it gives up after GiveBackWaitMs; otherwise it gives up when
// a signal to end or to stop comes. Returns false when it gave up with the
// bytes only partly written.
bool Write(const char* bytes, size_t length, bool handing_back);
constexpr int GiveBackWaitMs = 1000;

// Reads what has come so far, without waiting: up to room bytes; 0 when
// nothing has. A terminal that has hung up ends the program (Gone), unless
// the program is ending anyway (ending): then it is 0 too.
size_t ReadWaiting(uint8_t* bytes, size_t room, bool ending = false);
// Whether input is waiting, read or not; waits up to wait_ms for it.
// Returns Input, Nothing (none came in the time), or Signal (a signal
// ended the wait first).
enum class Waiting { Input, Nothing, Signal };
Waiting InputWaiting(int wait_ms);
// Waits up to timeout_ms (-1: no limit) for input or a signal.
void WaitForInputOrSignal(int timeout_ms);
// Sleeps until the monotonic clock reaches deadline_ns, or a signal comes,
// or (or_input) the terminal has sent something.
void SleepUntil(int64_t deadline_ns, bool or_input = false);
int64_t NowNs();
// A time left, in the whole milliseconds the waits take, rounded up so
// that a wait never ends before its time.
inline int CeilMs(int64_t ns) { return static_cast<int>((ns + 999999) / 1000000); }

// What the signals asked for since last looked at; each Take clears it.
bool BreakRaised();     // Ctrl-C: the PC's Ctrl-Break
void ClearBreak();
int TerminatingSignal();  // one whose default action ends the program (SIGTERM, ...), or 0
bool TakeStopRequest();   // Ctrl-Z
bool TakeContinued();     // SIGCONT
bool TakeResized();       // SIGWINCH

// Stops the program as Ctrl-Z would have, until it is continued.
void StopHere();
// Ends the program by the signal that asked for it, as if unhandled.
[[noreturn]] void EndBySignal(int sig);
// The terminal is gone: the settings go back where they can, and the
// program ends with status 1.
[[noreturn]] void Gone();

}  // namespace tty

#endif
