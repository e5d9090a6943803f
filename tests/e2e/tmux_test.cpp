// The program in tmux, a real terminal besides libvterm: a detached
// session of 80 x 25 on a server of the test's own (its own socket, never
// the user's), read back with capture-pane. The advertisement shows with
// its colours, then the sign-off, and the last keystroke, left unread,
// reaches the shell that runs after the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/emulator.h"
#include "tests/e2e/screens.h"
#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::ModeString;
using support::TempDir;

constexpr char TmuxProgram[] = "/usr/bin/tmux";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The rows of `capture-pane -e` as a code a cell for the foreground and
// one for the background, as ColourCode gives them (the foreground of a
// blank as ' '). tmux sends only the changes of the pen, from the first row
// on: SGR 0, 39 and 49 are the defaults, 38;2 and 48;2 direct colours,
// 30-37 and 40-47 the first eight slots (the banner's slot 2 is the PC's
// green). Nothing else is expected there.
struct Colours {
  std::vector<std::string> foregrounds, backgrounds;
};

char SlotCode(int ansi) {
  // The terminals number red, green, blue from bit 0; the PC blue, green, red.
  int pc = (ansi & 2) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
  return "01234567"[pc];
}

char DirectCode(const std::vector<int>& parameters, size_t at) {
  Colour colour;
  colour.rgb = Rgb{static_cast<uint8_t>(parameters[at]), static_cast<uint8_t>(parameters[at + 1]),
                   static_cast<uint8_t>(parameters[at + 2])};
  return ColourCode(colour);
}

Colours ColoursOf(const std::vector<std::string>& lines) {
  Colours colours;
  char fg = '.', bg = '.';
  for (const std::string& line : lines) {
    std::string fgs, bgs;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        std::vector<int> parameters;
        std::istringstream in(line.substr(i + 2, end - i - 2));
        for (std::string field; std::getline(in, field, ';');) parameters.push_back(atoi(field.c_str()));
        if (parameters.empty()) parameters.push_back(0);
        for (size_t p = 0; p < parameters.size(); ++p) {
          int value = parameters[p];
          bool direct = p + 4 < parameters.size() && parameters[p + 1] == 2;
          if (value == 0) {
            fg = bg = '.';
          } else if (value == 39) {
            fg = '.';
          } else if (value == 49) {
            bg = '.';
          } else if (value >= 30 && value <= 37) {
            fg = SlotCode(value - 30);
          } else if (value >= 40 && value <= 47) {
            bg = SlotCode(value - 40);
          } else if ((value == 38 || value == 48) && direct) {
            (value == 38 ? fg : bg) = DirectCode(parameters, p + 2);
            p += 4;
          } else if (value == 38 || value == 48) {
            (value == 38 ? fg : bg) = '?';
            p = parameters.size();
          }
        }
        i = end + 1;
        continue;
      }
      size_t length = 1;
      while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
      fgs += line[i] == ' ' ? ' ' : fg;
      bgs += bg;
      i += length;
    }
    colours.foregrounds.push_back(TrimRight(fgs));
    colours.backgrounds.push_back(bgs);
  }
  return colours;
}

// A tmux server of this test's own, on a socket of a unique name in a
// folder of its own, killed at the end.
class Tmux {
 public:
  explicit Tmux(const TempDir& dir) : dir_(dir) {
    socket_ = "kestravo-e2e-" + std::to_string(getpid());
    std::ofstream config(dir.PathOf("tmux.conf"));
    // No status line: the pane is the whole window.
    config << "set -g status off\n";
  }

  ~Tmux() { Run({"kill-server"}); }

  // One tmux command against this server; its standard output.
  std::optional<std::string> Run(const std::vector<std::string>& arguments) const {
    Options options;
    options.program = TmuxProgram;
    options.arguments = {"-L", socket_, "-f", dir_.PathOf("tmux.conf")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.directory = dir_.Path();
    const char* path = getenv("PATH");
    options.environment = {"LANG=C.UTF-8", "TMUX_TMPDIR=" + dir_.Path(),
                           std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
    std::optional<DetachedRun> run = RunWithoutTerminal(options);
    if (!run || run->status.signalled || run->status.code != 0) return std::nullopt;
    return run->output;
  }

  std::vector<std::string> Capture(bool with_colours) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "run"};
    if (with_colours) arguments.push_back("-e");
    std::optional<std::string> text = Run(arguments);
    std::vector<std::string> rows = text ? Lines(*text) : std::vector<std::string>();
    rows.resize(25);
    return rows;
  }

  std::string Display(const std::string& format) const {
    std::optional<std::string> text = Run({"display-message", "-p", "-t", "run", format});
    return text ? TrimRight(text->substr(0, text->find('\n'))) : "";
  }

 private:
  const TempDir& dir_;
  std::string socket_;
};

// Tries the condition every tenth of a second; false when the time is up.
bool Eventually(const std::function<bool()>& condition, Milliseconds timeout = DefaultTimeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(Milliseconds(100));
  }
  return true;
}

// The program's process among the descendants of the pane's shell.
pid_t FindProgram(pid_t root) {
  std::ifstream comm("/proc/" + std::to_string(root) + "/comm");
  std::string name;
  if (comm >> name && name == "kestravo") return root;
  std::ifstream children("/proc/" + std::to_string(root) + "/task/" + std::to_string(root) + "/children");
  for (pid_t child; children >> child;)
    if (pid_t found = FindProgram(child)) return found;
  return 0;
}

std::string Describe(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return text;
}

TEST(TmuxClient, ShowsTheAdvertAndSignOffAndLeavesTheLastKey) {
  if (access(TmuxProgram, X_OK) != 0) GTEST_SKIP() << "no tmux installed";
  TempDir dir;
  dir.MakeFile("KESTRAVO.COM", 0644);
  Tmux tmux(dir);
  // The shell after the program reads one key, as a prompt would, and
  // says what it got. The sleep keeps the pane for the capture; the server
  // is killed long before.
  std::string script = std::string("'") + ProgramPath() +
                       "'; s=$?; read -rsn1 k; echo \"status:$s got:$k\"; sleep 60";
  ASSERT_TRUE(tmux.Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "run", "/bin/bash", "--norc",
                        "--noprofile", "-c", script}))
      << "tmux did not start";
  EXPECT_EQ("80x25", tmux.Display("#{pane_width}x#{pane_height}"));

  // The advertisement, every row, with its colours.
  std::vector<std::string> rows;
  bool advert = Eventually([&] {
    rows = tmux.Capture(false);
    for (size_t row = 0; row < 25; ++row)
      if (rows[row] != TrimRight(AdvertRows()[row])) return false;
    return true;
  });
  ASSERT_TRUE(advert) << Describe(rows);
  Colours colours = ColoursOf(tmux.Capture(true));
  for (size_t row = 0; row < 12; ++row) {
    EXPECT_EQ(TrimRight(AdvertForegrounds()[row]), colours.foregrounds[row]) << "foregrounds of row " << row + 1;
    EXPECT_EQ(std::string(colours.backgrounds[row].size(), '0'), colours.backgrounds[row])
        << "black behind row " << row + 1;
  }
  EXPECT_EQ("0", tmux.Display("#{cursor_flag}")) << "the cursor hidden";

  // A key during the cycle: the sign-off at the end of the pass.
  ASSERT_TRUE(tmux.Run({"send-keys", "-t", "run", "-l", "x"}));
  bool sign_off = Eventually([&] {
    rows = tmux.Capture(false);
    return rows[0] == SignOffText && tmux.Display("#{cursor_flag} #{cursor_x},#{cursor_y}") == "1 0,1";
  });
  ASSERT_TRUE(sign_off) << Describe(rows);
  for (size_t row = 1; row < 25; ++row) EXPECT_EQ("", rows[row]) << "row " << row + 1;
  colours = ColoursOf(tmux.Capture(true));
  EXPECT_EQ(TrimRight(SignOffColours()), colours.foregrounds[0]);
  EXPECT_EQ(std::string(colours.backgrounds[0].size(), '.'), colours.backgrounds[0]);

  // Only once the "x" has been thrown away is the next key the last one:
  // the program asleep with nothing left to read.
  pid_t shell = static_cast<pid_t>(atoi(tmux.Display("#{pane_pid}").c_str()));
  pid_t program = FindProgram(shell);
  ASSERT_NE(0, program) << "no kestravo under the pane's shell " << shell;
  int tty = open(tmux.Display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  int calm = 0;
  bool idle = Eventually([&] {
    int queued = -1;
    bool asleep = ioctl(tty, FIONREAD, &queued) == 0 && queued == 0 && Sleeping(program);
    calm = asleep ? calm + 1 : 0;
    return calm >= 3;
  });
  close(tty);
  ASSERT_TRUE(idle) << "the program never waited for the last key";

  // The last key ends the run and is still there for the shell.
  ASSERT_TRUE(tmux.Run({"send-keys", "-t", "run", "-l", "q"}));
  bool shell_got_it = Eventually([&] {
    rows = tmux.Capture(false);
    return rows[1] == "status:0 got:q";
  });
  ASSERT_TRUE(shell_got_it) << Describe(rows);
  EXPECT_EQ(SignOffText, rows[0]) << "the sign-off stays";
  // The shell writes in the terminal's own colours: no pen was left set.
  colours = ColoursOf(tmux.Capture(true));
  EXPECT_EQ("........ .....", colours.foregrounds[1]);
  EXPECT_EQ("..............", colours.backgrounds[1]);
  EXPECT_EQ(ModeString(0444), ModeString(dir.ModeOf("KESTRAVO.COM")));
}

}  // namespace
}  // namespace e2e
