// However a run ends, the user's terminal is handed back as it was found:
// one table of ways a run can go, each played end to end on the real
// binary in a pseudo-terminal, with for each the way it ends, the terminal
// settings compared field by field with those from before, the cursor and
// palette slot 2 read back through the emulator, the pen left for the
// shell, the file marked or not, and the bytes left in the input queue.
//
// On the way, some steps check the terminal in the middle of a run: while
// the program is stopped (handed back) and once it goes on (raw again, the
// screen and the palette slot repainted), and after each resize (the
// screen redrawn whole, clipped to the new size, nothing scrolled).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/handed_back.h"
#include "tests/e2e/shot_picture.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::ModeString;
using support::TempDir;

constexpr char FileToMark[] = "KESTRAVO.COM";
constexpr mode_t FileMode = 0644;
constexpr mode_t MarkedMode = 0444;

// --- what a scenario does -----------------------------------------------------

enum class Act {
  WaitForAdvert,   // the advertisement is drawn and the banner cycles
  WaitForSignOff,  // the sign-off is shown, what was typed before is thrown
                   // away, and the program waits for the last key
  Type,            // keys, as the terminal sends them
  Flood,           // a megabyte pasted while the banner cycles
  Signal,          // sent to the program with kill
  ExpectStopped,   // stopped, and the terminal handed back meanwhile; then
                   // the shell clears the screen and writes its job message
  Continue,        // SIGCONT, as the shell's fg sends it
  Resize,          // the window takes a new size (SIGWINCH)
  HangUp,          // the terminal goes away
};

struct Step {
  Act act;
  std::string bytes;
  int number = 0;
  int columns = 0, rows = 0;
};

Step WaitForAdvert() { return {Act::WaitForAdvert, "", 0, 0, 0}; }
Step WaitForSignOff() { return {Act::WaitForSignOff, "", 0, 0, 0}; }
Step Type(std::string bytes) { return {Act::Type, std::move(bytes), 0, 0, 0}; }
Step Flood() { return {Act::Flood, "", 0, 0, 0}; }
Step Signal(int number) { return {Act::Signal, "", number, 0, 0}; }
Step ExpectStopped() { return {Act::ExpectStopped, "", 0, 0, 0}; }
Step Continue() { return {Act::Continue, "", 0, 0, 0}; }
Step Resize(int columns, int rows) { return {Act::Resize, "", 0, columns, rows}; }
Step HangUp() { return {Act::HangUp, "", 0, 0, 0}; }

// --- how it ends ------------------------------------------------------------------

struct Ending {
  enum Kind { Code, KilledBy, Failure } kind;
  int value;
};

Ending ExitCode(int code) { return {Ending::Code, code}; }
Ending KilledBy(int signal) { return {Ending::KilledBy, signal}; }
Ending Failure() { return {Ending::Failure, 0}; }  // any status but success

std::string Describe(const Ending& ending) {
  switch (ending.kind) {
    case Ending::Code: return ExitStatus{false, ending.value, 0}.ToString();
    case Ending::KilledBy: return ExitStatus{true, -1, ending.value}.ToString();
    case Ending::Failure: return "a failure";
  }
  return "";
}

bool Matches(const Ending& ending, const ExitStatus& status) {
  if (ending.kind == Ending::Failure) return status.signalled || status.code != 0;
  return Describe(ending) == status.ToString();
}

// Where the cursor is left for the shell.
enum class CursorAt {
  BelowText,  // column 1 of row 2, below the sign-off or the ^C
  Parked,     // column 1 of the bottom row: a signal cut the run short
  Shells,     // where the shell's own writing left it: the program drew no more
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  Ending ending;
  bool file_marked;
  std::string unread;  // what the shell finds in the input queue
  // The screen at the end, from row 1; no rows: not looked at.
  std::vector<std::string> last_rows;
  CursorAt cursor;
  // Started with no terminal at all: no session, standard input from
  // /dev/null, output and errors to pipes.
  bool without_terminal = false;
};

// What a paste of a megabyte may hold: text, line ends, characters of
// several bytes and the keys that send sequences, and no byte that the
// terminal takes as a signal (Ctrl-C, Ctrl-Z, Ctrl-\).
std::string Megabyte() {
  const std::string piece = "The Brindlecrest BBS \xe2\x88\x9e (503)-555-0173 \xce\x98 \x1b[A\x1bOP\r\t";
  std::string text;
  while (text.size() < (1u << 20)) text += piece;
  return text;
}

// Forty keys typed at once, more than the BIOS's fifteen: among them an
// arrow and a character of two bytes.
std::string Burst() {
  std::string burst = "q\x1b[A\xc3\xa9";
  for (char c = 'a'; c <= 'z'; ++c) burst += c;
  return burst + "0123456789!";
}

std::vector<std::string> Rows(std::initializer_list<const char*> rows) {
  return std::vector<std::string>(rows.begin(), rows.end());
}

// Each ends with the file marked (a run that went to its end) or left as it
// was (any other way out).
const Scenario Scenarios[] = {
    // The break, Ctrl-C: during the cycle it is noticed at the first
    // character of the sign-off, a blank, which "^C" and a line end follow.
    {"CtrlCDuringCycle", {WaitForAdvert(), Type("\x03")}, ExitCode(255), false, "", Rows({" ^C"}),
     CursorAt::BelowText},
    {"CtrlCTwiceDuringCycle", {WaitForAdvert(), Type("\x03"), Type("\x03")}, ExitCode(255), false, "",
     Rows({" ^C"}), CursorAt::BelowText},
    {"SigintDuringCycle", {WaitForAdvert(), Signal(SIGINT)}, ExitCode(255), false, "", Rows({" ^C"}),
     CursorAt::BelowText},
    // Once the sign-off holds, nothing is written or read any more: the
    // break is the keystroke that ends the hold, and the run ends as usual.
    {"CtrlCDuringHold", {WaitForAdvert(), Type("x"), WaitForSignOff(), Type("\x03")}, ExitCode(0), true, "",
     Rows({SignOffText}), CursorAt::BelowText},

    // Signals that end a run: the terminal is handed back, and the program
    // dies of the same signal.
    {"SigtermDuringCycle", {WaitForAdvert(), Signal(SIGTERM)}, KilledBy(SIGTERM), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigtermDuringHold", {WaitForAdvert(), Type("x"), WaitForSignOff(), Signal(SIGTERM)}, KilledBy(SIGTERM),
     false, "", Rows({SignOffText}), CursorAt::Parked},
    {"SighupDuringCycle", {WaitForAdvert(), Signal(SIGHUP)}, KilledBy(SIGHUP), false, "", AdvertRows(),
     CursorAt::Parked},
    {"CtrlBackslashDuringCycle", {WaitForAdvert(), Type("\x1c")}, KilledBy(SIGQUIT), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigquitDuringHold", {WaitForAdvert(), Type("x"), WaitForSignOff(), Signal(SIGQUIT)}, KilledBy(SIGQUIT),
     false, "", Rows({SignOffText}), CursorAt::Parked},
    // The fatal ones, here sent from outside: the handler writes prebuilt
    // bytes and puts the settings back, then the signal goes on.
    {"SigabrtDuringCycle", {WaitForAdvert(), Signal(SIGABRT)}, KilledBy(SIGABRT), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigsegvDuringCycle", {WaitForAdvert(), Signal(SIGSEGV)}, KilledBy(SIGSEGV), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigbusDuringCycle", {WaitForAdvert(), Signal(SIGBUS)}, KilledBy(SIGBUS), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigfpeDuringCycle", {WaitForAdvert(), Signal(SIGFPE)}, KilledBy(SIGFPE), false, "", AdvertRows(),
     CursorAt::Parked},
    {"SigillDuringHold", {WaitForAdvert(), Type("x"), WaitForSignOff(), Signal(SIGILL)}, KilledBy(SIGILL),
     false, "", Rows({SignOffText}), CursorAt::Parked},

    // A stop hands the terminal back; going on takes it up again, and the
    // run then ends as usual.
    {"CtrlZDuringCycle",
     {WaitForAdvert(), Type("\x1a"), ExpectStopped(), Continue(), Type("x"), WaitForSignOff(), Type("q")},
     ExitCode(0), true, "q", Rows({SignOffText}), CursorAt::BelowText},
    {"SigtstpDuringHold",
     {WaitForAdvert(), Type("x"), WaitForSignOff(), Signal(SIGTSTP), ExpectStopped(), Continue(), Type("q")},
     ExitCode(0), true, "q", Rows({SignOffText}), CursorAt::BelowText},
    {"StoppedTwiceDuringCycle",
     {WaitForAdvert(), Signal(SIGTSTP), ExpectStopped(), Continue(), Type("\x1a"), ExpectStopped(), Continue(),
      Type("x"), WaitForSignOff(), Type("q")},
     ExitCode(0), true, "q", Rows({SignOffText}), CursorAt::BelowText},

    // Killed while stopped, as `kill %1` does it (SIGTERM, then SIGCONT): it
    // ends at once and draws nothing over what now holds the terminal.
    {"KilledWhileStopped",
     {WaitForAdvert(), Signal(SIGTSTP), ExpectStopped(), Signal(SIGTERM), Signal(SIGCONT)}, KilledBy(SIGTERM),
     false, "", {}, CursorAt::Shells},

    // Resizes: the screen is redrawn whole, clipped to a smaller window.
    {"ResizedSmallAndBackDuringCycle",
     {WaitForAdvert(), Resize(60, 20), Resize(80, 25), Type("x"), WaitForSignOff(), Type("q")}, ExitCode(0),
     true, "q", Rows({SignOffText}), CursorAt::BelowText},
    {"SmallFromCycleToEnd", {WaitForAdvert(), Resize(60, 20), Type("x"), WaitForSignOff(), Type("q")},
     ExitCode(0), true, "q", Rows({SignOffText}), CursorAt::BelowText},
    {"ResizedSmallAndBackDuringHold",
     {WaitForAdvert(), Type("x"), WaitForSignOff(), Resize(60, 20), Resize(80, 25), Type("q")}, ExitCode(0), true,
     "q", Rows({SignOffText}), CursorAt::BelowText},
    {"SigtermWhenSmall", {WaitForAdvert(), Resize(60, 20), Signal(SIGTERM)}, KilledBy(SIGTERM), false, "",
     AdvertRows(), CursorAt::Parked},

    // The terminal goes away: nothing can be handed back, and the run ends
    // as a failure.
    {"HangUpDuringCycle", {WaitForAdvert(), HangUp()}, Failure(), false, "", {}, CursorAt::Parked},
    {"HangUpDuringHold", {WaitForAdvert(), Type("x"), WaitForSignOff(), HangUp()}, Failure(), false, "", {},
     CursorAt::Parked},

    // Input of every kind: a megabyte, keys that are not finished, bytes
    // that are no UTF-8; each keystroke counts as one, the last stays.
    {"FloodDuringCycle", {WaitForAdvert(), Flood(), WaitForSignOff(), Type("q")}, ExitCode(0), true, "q",
     Rows({SignOffText}), CursorAt::BelowText},
    {"LoneEscapeAsLastKey", {WaitForAdvert(), Type("x"), WaitForSignOff(), Type("\x1b")}, ExitCode(0), true,
     "\x1b", Rows({SignOffText}), CursorAt::BelowText},
    {"LoneEscapeEndsCycle", {WaitForAdvert(), Type("\x1b"), WaitForSignOff(), Type("q")}, ExitCode(0), true, "q",
     Rows({SignOffText}), CursorAt::BelowText},
    {"BrokenKeysDuringCycle",
     {WaitForAdvert(), Type("\xc3(\xff\xe2\x82 \x1b[1;"), WaitForSignOff(), Type("q")}, ExitCode(0), true, "q",
     Rows({SignOffText}), CursorAt::BelowText},
    // Type-ahead: typed before the hold, every key is thrown away, however
    // many; the key that ends the hold stays for the shell, and so does
    // everything typed with it, past the fifteen the program's buffer holds.
    {"BurstDuringCycle", {WaitForAdvert(), Type(Burst()), WaitForSignOff(), Type("q")}, ExitCode(0), true, "q",
     Rows({SignOffText}), CursorAt::BelowText},
    {"BurstAsLastKeys", {WaitForAdvert(), Type("x"), WaitForSignOff(), Type(Burst())}, ExitCode(0), true, Burst(),
     Rows({SignOffText}), CursorAt::BelowText},
    {"InvalidUtf8AsLastKey", {WaitForAdvert(), Type("x"), WaitForSignOff(), Type("\xff")}, ExitCode(0), true,
     "\xff", Rows({SignOffText}), CursorAt::BelowText},

    // Nothing to show the advertisement on: one line on standard error,
    // status 1, nothing else done.
    {"NoControllingTerminal", {}, ExitCode(1), false, "", {}, CursorAt::Parked, true},
};

// Every other signal whose default action ends a program, during the cycle
// and during the hold: the terminal is handed back first, as for SIGTERM,
// and the program dies of it. SIGSYS and SIGTRAP take the path of a fault,
// as SIGSEGV does.
std::vector<Scenario> EndingSignalScenarios() {
  static std::deque<std::string> names;  // the names stay where they are as it grows
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGUSR1, "Sigusr1"}, {SIGUSR2, "Sigusr2"}, {SIGALRM, "Sigalrm"}, {SIGVTALRM, "Sigvtalrm"},
                 {SIGPROF, "Sigprof"}, {SIGXCPU, "Sigxcpu"}, {SIGXFSZ, "Sigxfsz"}, {SIGIO, "Sigio"},
                 {SIGPWR, "Sigpwr"}, {SIGSTKFLT, "Sigstkflt"}, {SIGSYS, "Sigsys"}, {SIGTRAP, "Sigtrap"},
                 {SIGRTMIN, "Sigrtmin"}, {SIGRTMAX, "Sigrtmax"}};
  std::vector<Scenario> scenarios;
  for (const auto& signal : signals) {
    int sig = signal.number;
    std::string name = signal.name;
    names.push_back(name + "DuringCycle");
    scenarios.push_back({names.back().c_str(), {WaitForAdvert(), Signal(sig)}, KilledBy(sig), false, "",
                         AdvertRows(), CursorAt::Parked});
    names.push_back(name + "DuringHold");
    scenarios.push_back({names.back().c_str(), {WaitForAdvert(), Type("x"), WaitForSignOff(), Signal(sig)},
                         KilledBy(sig), false, "", Rows({SignOffText}), CursorAt::Parked});
  }
  return scenarios;
}

std::vector<Scenario> AllScenarios() {
  std::vector<Scenario> all(std::begin(Scenarios), std::end(Scenarios));
  std::vector<Scenario> signals = EndingSignalScenarios();
  all.insert(all.end(), signals.begin(), signals.end());
  return all;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// --- what the terminal shows ----------------------------------------------------

// Where the shot differs from the picture as a window of the shot's size
// shows it; empty when it does not.
std::string Differences(const Shot& shot, const std::vector<std::string>& picture) {
  std::string differences;
  for (int row = 1; row <= shot.rows; ++row) {
    std::string want = ClipRow(row <= static_cast<int>(picture.size()) ? picture[static_cast<size_t>(row - 1)] : "",
                               shot.columns);
    std::string got = shot.Text(row);
    if (want != got)
      differences += "row " + std::to_string(row) + ": want |" + want + "|\n        got  |" + got + "|\n";
  }
  return differences;
}

bool Shows(const Shot& shot, const std::vector<std::string>& picture) { return Differences(shot, picture).empty(); }

int Distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// The program's peak memory so far, from /proc, in kilobytes.
long PeakMemoryKb(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, file))
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(file);
  return kb;
}

// --- the run --------------------------------------------------------------------

class HandBack : public ::testing::TestWithParam<Scenario> {
 protected:
  void Play(const Step& step);
  void ExpectEnd(const Scenario& scenario);

  TempDir dir_;
  TerminalKind terminal_;
  std::optional<Session> session_;
  const std::vector<std::string>* showing_ = nullptr;  // the screen the program shows now
  bool hung_up_ = false;
  long memory_before_flood_kb_ = -1;
  // Palette slot 2 as the program last showed it before a stop, and how many
  // palette changes had come by then.
  Rgb slot2_before_stop_;
  size_t palette_events_at_stop_ = 0;
};

bool CursorHidden(const Shot& shot) { return !shot.cursor.visible; }

void HandBack::Play(const Step& step) {
  Session& session = *session_;
  switch (step.act) {
    case Act::WaitForAdvert: {
      auto advert = [](const Shot& shot) { return CursorHidden(shot) && Shows(shot, AdvertRows()); };
      ASSERT_TRUE(session.WaitUntil(advert)) << "not the advertisement\n" << Differences(session.Snapshot(), AdvertRows());
      showing_ = &AdvertRows();
      break;
    }

    case Act::WaitForSignOff: {
      auto sign_off = [](const Shot& shot) { return shot.cursor.visible && Shows(shot, SignOffRows()); };
      ASSERT_TRUE(session.WaitUntil(sign_off)) << "not the sign-off\n" << Differences(session.Snapshot(), SignOffRows());
      showing_ = &SignOffRows();
      if (memory_before_flood_kb_ >= 0) {
        ASSERT_TRUE(session.WaitForFlood()) << "the flood was not taken";
      }
      ASSERT_TRUE(session.WaitUntilIdle()) << "the program ended, or never waited for the last key; "
                                           << session.InputQueued() << " bytes still unread\n"
                                           << session.Snapshot().Describe();
      if (memory_before_flood_kb_ >= 0) {
        // What was typed is counted and thrown away, never kept.
        long growth_kb = PeakMemoryKb(session.Pid()) - memory_before_flood_kb_;
        RecordProperty("peak_memory_growth_kb", static_cast<int>(growth_kb));
        EXPECT_LT(growth_kb, 512) << "peak memory grew by " << growth_kb << " kB over a flood of 1024 kB";
      }
      break;
    }

    case Act::Type: session.Type(step.bytes); break;

    case Act::Flood:
      memory_before_flood_kb_ = PeakMemoryKb(session.Pid());
      session.Flood(Megabyte());
      break;

    case Act::Signal: session.SendSignal(step.number); break;

    case Act::ExpectStopped: {
      ASSERT_TRUE(session.WaitForStop()) << "never stopped\n" << session.Snapshot().Describe();
      int bottom = std::min(25, session.Snapshot().rows);
      Rgb own = terminal_.colours[2];
      auto handed_back = [&](const Shot& shot) {
        return shot.cursor.visible && shot.palette[2] == own && shot.cursor.row == bottom;
      };
      EXPECT_TRUE(session.WaitUntil(handed_back)) << "palette slot 2 " << ToString(session.Snapshot().palette[2])
                                                  << "\n" << session.Snapshot().Describe();
      EXPECT_EQ("", SettingsDifferences(session.SettingsBefore(), session.Settings())) << "while stopped";
      Shot shot = session.Snapshot();
      EXPECT_EQ(CursorShape::Block, shot.cursor.shape) << "the terminal's own cursor shape";
      EXPECT_EQ(1, shot.cursor.column);

      std::vector<PaletteEvent> events = session.PaletteEvents();
      palette_events_at_stop_ = events.size();
      slot2_before_stop_ = own;
      for (const PaletteEvent& event : events)
        if (event.slot == 2 && event.colour != own) slot2_before_stop_ = event.colour;

      // The shell's job message, on a screen it clears: both in the
      // terminal's own colours, since the pen was reset.
      const char message[] = "[1]+  Stopped                 kestravo";
      session.ShellWrites(std::string("\x1b[H\x1b[2J") + message);
      std::string pen(message);
      for (char& c : pen) c = c == ' ' ? ' ' : '.';
      ExpectRows(session.Snapshot(), 1, {message, ""}, {pen}, {});
      break;
    }

    case Act::Continue: {
      session.SendSignal(SIGCONT);
      bool cycling = showing_ == &AdvertRows();
      const std::vector<std::string>& picture = *showing_;
      auto repainted = [&](const Shot& shot) { return Shows(shot, picture) && shot.cursor.visible != cycling; };
      ASSERT_TRUE(session.WaitUntil(repainted)) << "not repainted\n"
                                                << Differences(session.Snapshot(), picture);
      termios now = session.Settings();
      EXPECT_EQ(0u, now.c_lflag & (ICANON | ECHO)) << "raw again: keys one at a time, not echoed";
      std::vector<PaletteEvent> events = session.PaletteEvents();
      if (cycling) {
        // The slot is set again, to what it was, or at most one step on:
        // the cycle goes on from where it was.
        auto set_again = [&](const Shot& shot) { return shot.palette[2] != terminal_.colours[2]; };
        EXPECT_TRUE(session.WaitUntil(set_again)) << "palette slot 2 never set again";
        events = session.PaletteEvents();
        auto first = std::find_if(events.begin() + static_cast<long>(palette_events_at_stop_), events.end(),
                                  [](const PaletteEvent& event) { return event.slot == 2; });
        ASSERT_NE(events.end(), first);
        EXPECT_LE(Distance(first->colour, slot2_before_stop_), 5)
            << ToString(first->colour) << " after going on, " << ToString(slot2_before_stop_) << " before the stop";
      } else {
        // After the mode set the slot is the terminal's own again, and stays so.
        EXPECT_EQ(ToString(terminal_.colours[2]), ToString(session.Snapshot().palette[2]));
      }
      break;
    }

    case Act::Resize: {
      // Something that only a whole redraw takes away, saved and restored
      // around so that the program's idea of the cursor and pen holds.
      session.ShellWrites("\x1b" "7\x1b[14;3Hleft over from before the resize\x1b" "8");
      session.Resize(step.columns, step.rows);
      const std::vector<std::string>& picture = *showing_;
      auto redrawn = [&](const Shot& shot) { return shot.columns == step.columns && Shows(shot, picture); };
      ASSERT_TRUE(session.WaitUntil(redrawn)) << "not redrawn\n" << Differences(session.Snapshot(), picture);
      EXPECT_EQ(0, session.Snapshot().scrolled_lines) << "nothing scrolls";
      break;
    }

    case Act::HangUp:
      session.HangUp();
      hung_up_ = true;
      break;
  }
}

void HandBack::ExpectEnd(const Scenario& scenario) {
  Session& session = *session_;
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "still running\n" << session.Snapshot().Describe();
  EXPECT_TRUE(Matches(scenario.ending, *status))
      << "ended with " << status->ToString() << ", not " << Describe(scenario.ending);
  EXPECT_EQ(ModeString(scenario.file_marked ? MarkedMode : FileMode), ModeString(dir_.ModeOf(FileToMark)))
      << (scenario.file_marked ? "marked read-only at the end of the run" : "left as it was");
  if (hung_up_) return;  // no terminal left to look at

  ExpectTerminalHandedBack(session, terminal_);
  Shot shot = session.Snapshot();
  int row = scenario.cursor == CursorAt::BelowText ? 2 : std::min(25, shot.rows);
  int column = 1;
  if (scenario.cursor == CursorAt::Shells) {
    row = shot.cursor.row;
    column = shot.cursor.column;
  }
  EXPECT_EQ(column, shot.cursor.column);
  EXPECT_EQ(row, shot.cursor.row);
  if (!scenario.last_rows.empty()) {
    std::vector<std::string> picture = scenario.last_rows;
    picture.resize(static_cast<size_t>(shot.rows));
    if (scenario.cursor == CursorAt::BelowText) picture.resize(25);
    EXPECT_EQ("", Differences(shot, picture)) << shot.Describe();
  }

  // The shell's prompt comes in the terminal's own colours.
  session.ShellWrites("$ ");
  Shot prompt = session.Snapshot();
  const CellLook& dollar = prompt.Cell(column, row);
  EXPECT_EQ("$", dollar.text);
  EXPECT_TRUE(dollar.fg.is_default && dollar.bg.is_default)
      << "the prompt in " << ToString(dollar.fg.rgb) << " on " << ToString(dollar.bg.rgb);

  // The terminal answered every question, so the program never read the
  // keys left: they are in the queue whether or not the kernel takes TIOCSTI.
  EXPECT_EQ(scenario.unread, session.UnreadInput()) << "left in the input queue for the shell";
}

void ExpectDetachedRun(const Scenario& scenario, const Options& options, const TempDir& dir) {
  std::optional<DetachedRun> run = RunWithoutTerminal(options);
  ASSERT_TRUE(run) << "still running";
  EXPECT_EQ(Describe(scenario.ending), run->status.ToString());
  EXPECT_EQ("", run->output);
  ASSERT_FALSE(run->errors.empty());
  EXPECT_EQ(run->errors.size() - 1, run->errors.find('\n')) << "one line: " << run->errors;
  EXPECT_EQ(0u, run->errors.find("kestravo: ")) << run->errors;
  EXPECT_EQ(ModeString(FileMode), ModeString(dir.ModeOf(FileToMark)));
}

TEST_P(HandBack, TerminalAsFound) {
  const Scenario& scenario = GetParam();
  dir_.MakeFile(FileToMark, FileMode);
  Options options;
  options.directory = dir_.Path();
  options.terminal = terminal_;
  if (scenario.without_terminal) return ExpectDetachedRun(scenario, options, dir_);
  session_.emplace(options);
  for (const Step& step : scenario.steps) {
    Play(step);
    if (HasFatalFailure()) return;
  }
  ExpectEnd(scenario);
}

// A signal the caller ignores (nohup's SIGHUP, a script's trap '' USR1)
// stays ignored: it ends no run, and the run goes on to its end as usual.
TEST(IgnoredSignals, StayIgnored) {
  TempDir dir;
  dir.MakeFile(FileToMark, FileMode);
  Options options;
  options.directory = dir.Path();
  options.arguments = {"-c", "trap '' HUP TERM USR1 ALRM XCPU; exec \"$0\"", options.program};
  options.program = "/bin/sh";
  Session session(options);
  auto advert = [](const Shot& shot) { return !shot.cursor.visible && !shot.RowBlank(6); };
  ASSERT_TRUE(session.WaitUntil(advert)) << session.Snapshot().Describe();
  for (int sig : {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGXCPU}) session.SendSignal(sig);
  session.Type("x");
  auto sign_off = [](const Shot& shot) {
    return shot.cursor.visible && shot.Text(1) == support::PadRow(SignOffText, shot.columns);
  };
  ASSERT_TRUE(session.WaitUntil(sign_off)) << session.Snapshot().Describe();
  // The hold throws away what came before it: the last key once it waits.
  ASSERT_TRUE(session.WaitUntilIdle()) << session.Snapshot().Describe();
  session.Type("q");
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ("exit code 0", status->ToString());
  EXPECT_EQ(ModeString(MarkedMode), ModeString(dir.ModeOf(FileToMark)));
  ExpectTerminalHandedBack(session, options.terminal);
}

// The user changes the terminal's settings while the job is stopped, as
// `stty -echoctl ixany erase ^H` at the shell's prompt does: taken up again
// on `fg`, it is handed back at the end with those settings, not with the
// ones it found at the start.
TEST(StoppedJob, HandsBackTheSettingsChangedWhileStopped) {
  TempDir dir;
  dir.MakeFile(FileToMark, FileMode);
  Options options;
  options.directory = dir.Path();
  Session session(options);
  auto advert = [](const Shot& shot) { return CursorHidden(shot) && Shows(shot, AdvertRows()); };
  ASSERT_TRUE(session.WaitUntil(advert)) << session.Snapshot().Describe();
  session.Type("\x1a");
  ASSERT_TRUE(session.WaitForStop()) << "never stopped\n" << session.Snapshot().Describe();
  ASSERT_EQ("", SettingsDifferences(session.SettingsBefore(), session.Settings())) << "while stopped";
  termios changed = session.Settings();
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  changed.c_iflag |= IXANY;
  changed.c_cc[VERASE] = '\b';
  ASSERT_NE("", SettingsDifferences(session.SettingsBefore(), changed));
  session.ChangeSettings(changed);
  session.SendSignal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil(advert)) << "not repainted\n" << session.Snapshot().Describe();
  EXPECT_EQ(0u, session.Settings().c_lflag & (ICANON | ECHO)) << "raw again: keys one at a time, not echoed";
  session.Type("x");
  auto sign_off = [](const Shot& shot) { return shot.cursor.visible && Shows(shot, SignOffRows()); };
  ASSERT_TRUE(session.WaitUntil(sign_off)) << Differences(session.Snapshot(), SignOffRows());
  ASSERT_TRUE(session.WaitUntilIdle()) << session.Snapshot().Describe();
  session.Type("q");
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ("exit code 0", status->ToString());
  EXPECT_EQ("", SettingsDifferences(changed, session.Settings())) << "the settings as the user left them";
}

INSTANTIATE_TEST_SUITE_P(Ways, HandBack, ::testing::ValuesIn(AllScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
