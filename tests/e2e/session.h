// One run of the real program in a pseudo-terminal, with a terminal
// emulator on the other side.
//
// The program is started the way a shell with job control starts a
// command: a small stand-in for the shell leads the session that has the
// pty's slave as its controlling terminal, and the program runs in a
// process group of its own, the terminal's foreground group, in a working
// directory and environment of the test's choosing. So Ctrl-C and Ctrl-Z
// reach it from the terminal, and a stop really stops it (the kernel
// discards stops in a process group with no parent in its session). Like a
// shell, the stand-in passes a hang-up on to the program, and it reports
// when the program stops, goes on and ends.
//
// A thread pumps the master: it reads what the program writes, feeds it to
// the emulator and writes the emulator's answers back, so replies to the
// program's queries come as soon as a real terminal's would. The test
// thread types, sends signals, resizes, and waits for the screen or the
// exit.
//
// The parent keeps a descriptor of the slave open the whole time. With it
// the terminal settings are compared before and after the run, and the
// bytes the program left unread are read back once it has ended; it also
// keeps the pty alive after the program's end, so nothing it wrote is lost.
#ifndef KESTRAVO_TESTS_E2E_SESSION_H
#define KESTRAVO_TESTS_E2E_SESSION_H

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/emulator.h"
#include "tests/e2e/link.h"
#include "tests/support/process.h"

namespace e2e {

// The kestravo binary this build made.
const char* ProgramPath();

// A shell's terminal settings: the kernel's defaults for a new pty
// (canonical input with echo, signals, CR to NL, output post-processing)
// with UTF-8 input, as an interactive shell in a UTF-8 locale leaves them.
termios ShellSettings();

// What differs between two terminal settings, a line a field, naming the
// flags; empty when they are the same.
std::string SettingsDifferences(const termios& before, const termios& after);

struct Options {
  std::string program = ProgramPath();
  std::vector<std::string> arguments;
  std::string directory = ".";
  // The whole environment of the program. The sanitizers' options of the
  // test's own environment are passed on as well.
  std::vector<std::string> environment = {"LANG=C.UTF-8", "TERM=xterm-256color"};
  int columns = 80, rows = 25;
  TerminalKind terminal;
  termios settings = ShellSettings();
  // The line between them (link.h): direct unless a test says otherwise.
  // Keys typed and the terminal's answers go through it too.
  LinkSettings link;
  // The kernel refuses TIOCSTI to the program, as Linux does with
  // dev.tty.legacy_tiocsti at 0 to a user without CAP_SYS_ADMIN: a seccomp
  // filter, installed before the exec, makes the request fail with EPERM.
  bool tiocsti_refused = false;
  // Bytes already in the terminal's input queue when the program starts,
  // as an earlier program leaves an answer that came after it stopped
  // reading: put there with echo off before the program is started.
  std::string queued_input;
};

struct ExitStatus {
  bool signalled = false;
  int code = 0;    // when it exited
  int signal = 0;  // when a signal ended it
  std::string ToString() const;
};

using Milliseconds = std::chrono::milliseconds;

// When output reached the terminal: once this many bytes had been read.
struct Arrival {
  std::chrono::steady_clock::time_point at;
  size_t bytes;
};
// Long enough for any stage of a run on a loaded machine under the
// sanitizers; only a guard against a hang, never a measure of speed.
constexpr Milliseconds DefaultTimeout{30000};

class Session {
 public:
  explicit Session(Options options);
  // Kills the program if it still runs.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t Pid() const { return pid_; }

  // What the user does.
  void Type(std::string_view bytes);  // to the master: keys, Ctrl-C as 0x03
  void SendSignal(int signal);        // to the program
  void Resize(int columns, int rows); // the emulator, then TIOCSWINSZ (SIGWINCH)
  // The terminal goes away: its window is closed, the master with it. The
  // slave is hung up, and the shell's stand-in gets SIGHUP and passes it on.
  // Nothing the program writes afterwards reaches the emulator.
  void HangUp();
  // Types the bytes as a paste would, from a thread of its own: the pty
  // takes only so much while the program does not read, and the test goes
  // on meanwhile.
  void Flood(std::string bytes);
  // Waits until the whole flood has been taken by the pty.
  bool WaitForFlood(Milliseconds timeout = DefaultTimeout);

  // What other programs on the terminal write (the shell's job messages and
  // prompt), through the slave; returns once the emulator has taken it. No
  // line feeds in it: output processing would change them.
  void ShellWrites(std::string_view bytes);

  // What the terminal shows now.
  Shot Snapshot() const;
  std::string Output() const;  // every byte the program wrote, in order
  std::vector<std::string> Oscs() const;
  std::vector<PaletteEvent> PaletteEvents() const;
  std::vector<Arrival> Arrivals() const;  // one for each read of the output
  const Link& Line() const { return link_; }

  // Waits until the condition holds on the screen. It is tried on every
  // state the screen passes through, in the pump thread, under the lock: it
  // must only look at the shot. False, saying why on standard error, once
  // the screen has stopped changing (see StoodStill), once the program has
  // ended and all it wrote has been taken, or when the time, only a guard
  // against a hang, runs out.
  bool WaitUntil(const std::function<bool(const Shot&)>& condition, Milliseconds timeout = DefaultTimeout);
  // The same, for a condition on the palette: its changes count as the
  // screen's, so that a cycle through the palette slot is no screen that
  // stands still.
  enum class Watch { Screen, ScreenAndPalette };
  bool WaitUntil(const std::function<bool(const Shot&)>& condition, Watch watch,
                 Milliseconds timeout = DefaultTimeout);

  // Waits for the program's end, and then until everything it wrote has
  // reached the emulator. Nothing when the time runs out.
  std::optional<ExitStatus> WaitForExit(Milliseconds timeout = DefaultTimeout);

  // Waits until the program is stopped (job control): false when the time
  // runs out or it ended instead.
  bool WaitForStop(Milliseconds timeout = DefaultTimeout);

  // Waits until the program sleeps with nothing left for it to read in the
  // terminal: it waits for a key. Once it has shown the sign-off this is
  // the moment it waits for the last key, after throwing away what was
  // typed before. False when the time runs out or it ended.
  bool WaitUntilIdle(Milliseconds timeout = DefaultTimeout);

  // Bytes typed that the program has not read yet.
  size_t InputQueued() const;

  // Terminal settings: as they were before the program started, and now.
  const termios& SettingsBefore() const { return settings_before_; }
  termios Settings() const;
  // Changes them through the slave, as a shell's stty does.
  void ChangeSettings(const termios& settings);

  // After the program's end: the bytes still in the terminal's input queue,
  // which it typed but the program did not read. Reads them, so they are
  // gone afterwards.
  std::string UnreadInput();

 private:
  void Spawn(const Options& options);
  void Queue(const std::string& bytes);  // into the input queue, before the program starts
  void Pump();
  void TakeReports();
  void Take(const char* bytes, size_t length);
  void Reaped(int status);
  void WriteToMaster(std::string_view bytes);
  void SendReplies();
  void Answer(const std::string& replies);
  void CarryAlongTheLine();
  void Acted();
  std::string StoodStill(long wakeups, long changed_at, long quiet_from) const;

  Options options_;
  int master_ = -1;  // non-blocking; -1 once hung up
  int slave_ = -1;
  int control_[2] = {-1, -1};  // to the pump: 'q' quit, 'h' hang up
  int reports_ = -1;           // from the shell's stand-in
  pid_t shell_ = -1;
  pid_t pid_ = -1;
  termios settings_before_{};

  mutable std::mutex lock_;
  std::condition_variable changed_;
  Emulator emulator_;
  Link link_;
  std::vector<Arrival> arrivals_;
  size_t bytes_read_ = 0;
  const std::function<bool(const Shot&)>* condition_ = nullptr;
  bool condition_met_ = false;
  bool reaped_ = false;
  int status_ = 0;
  bool settled_ = false;      // reaped, and all it wrote has been taken
  bool stopped_ = false;
  bool hung_up_ = false;
  bool flood_done_ = false;
  // While a condition is waited for: the screen as a picture (text,
  // colours, cursor; not the palette), and how often it changed.
  std::string picture_;
  size_t picture_changes_ = 0;
  bool watch_palette_ = false;  // the palette is part of the picture
  // The program's wakeups (support::Wakeups) when the test last acted on
  // it (typed, signalled, resized, hung up, wrote through the slave); -1
  // before the first time.
  long acted_at_ = -1;
  std::string fence_;         // written through the slave once it has ended
  std::string before_fence_;  // output that may hold the start of the fence

  // Guards master_ and every write to it.
  std::mutex write_lock_;
  std::string replies_;  // the emulator's answers, not yet taken by the pty
  std::thread pump_;
  std::thread flood_;
  std::atomic<bool> ending_{false};
  std::atomic<bool> ending_flood_{false};
};

// A run of the program with no terminal at all: a session of its own with
// no controlling terminal, standard input from /dev/null, standard output
// and error to pipes.
struct DetachedRun {
  ExitStatus status;
  std::string output, errors;
};
// Nothing when the time runs out (the program is killed then).
std::optional<DetachedRun> RunWithoutTerminal(const Options& options, Milliseconds timeout = DefaultTimeout);

// What the shell finds in the input queue after a run of which these keys
// were typed and not taken by the program, where it had to read them (an
// answer might still have come, so what came was read to be sorted): it
// gives them back with TIOCSTI, which a kernel with dev.tty.legacy_tiocsti
// off refuses to a process without CAP_SYS_ADMIN (they are lost there).
// Keys it never read are in the queue anyway.
std::string LeftForTheShell(const std::string& unread_keys);

// What the program wrote, without its question of the first round that
// sets the pen to a direct colour, asks for it and resets it, before
// anything is drawn.
std::string DrawnOutput(std::string output);

using support::Sleeping;

// Keys as a terminal sends them.
namespace key {
constexpr std::string_view CtrlC = "\x03";
constexpr std::string_view CtrlZ = "\x1a";
constexpr std::string_view CtrlBackslash = "\x1c";
constexpr std::string_view Enter = "\r";
constexpr std::string_view Escape = "\x1b";
constexpr std::string_view Up = "\x1b[A";
}  // namespace key

}  // namespace e2e

#endif
