// The program in a real xterm on a virtual X display, read back pixel by
// pixel: the banner's colour follows the steps, nothing else changes, and
// palette slot 2 is xterm's own again afterwards.
//
// xterm is the terminal that shows a new palette colour only when a later
// byte arrives that is not part of an OSC, so this is where a step that
// forgot its nudge would show: the banner would not change at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal/render.h"
#include "pc/vga/vga.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/rows.h"
#include "tests/support/screens.h"

// After gtest and the program's headers: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  char text[16];
  snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return os << text;
}

pid_t Spawn(const std::vector<std::string>& args, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    if (keep_fd < 0) dup2(null_fd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

class XtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A display of our own, started as every test starts one; the helper
    // prints "NUMBER PID" once the display answers.
    std::string log = dir_.PathOf("xvfb.log");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t helper = fork();
    if (helper == 0) {
      dup2(fds[1], 1);
      close(fds[0]), close(fds[1]);
      execl(KESTRAVO_XVFB_HELPER, KESTRAVO_XVFB_HELPER, log.c_str(), "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string said;
    char ch;
    while (read(fds[0], &ch, 1) == 1) said += ch;
    close(fds[0]);
    int status = -1;
    waitpid(helper, &status, 0);
    int number = -1;
    int matched = sscanf(said.c_str(), "%d %d", &number, &xvfb_);
    ASSERT_TRUE(matched == 2 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no display of our own";
    display_name_ = ":" + std::to_string(number);
    display_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(display_, nullptr);

    dir_.MakeFile("KESTRAVO.COM", 0644, "MZ");
  }

  void TearDown() override {
    if (xterm_ > 0) kill(xterm_, SIGKILL), waitpid(xterm_, nullptr, 0);
    if (display_) XCloseDisplay(display_);
    if (xvfb_ > 0) kill(xvfb_, SIGTERM);  // not our child: the helper started it
  }

  // After the program, the shell prints four cells in palette slot 2.
  void StartXterm() {
    // The program is the shell that writes its number (pid) and becomes it.
    std::string script = "cd '" + dir_.Path() + "' && sh -c 'echo $$ >pid && exec \"$0\"' '" KESTRAVO_BINARY
                         "'; echo $? > status; " +
                         "printf '\\033[32m\\342\\226\\210\\342\\226\\210\\342\\226\\210\\342\\226\\210'; sleep 60";
    setenv("DISPLAY", display_name_.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    // Dark, as a PC's screen: xterm clears to its own background while it
    // repaints for a palette change, which a light one would let show.
    xterm_ = Spawn({"xterm", "-geometry", "80x25+0+0", "-b", "0", "-fn", "fixed", "-u8", "+sb", "-bg", "black",
                    "-fg", "#aaaaaa", "-e", "/bin/sh",
                    "-c", script});
    // Wait for its window.
    for (int i = 0; i < 200 && !window_; ++i) {
      Window root_return, parent, *children = nullptr;
      unsigned count = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
      for (unsigned c = 0; c < count; ++c) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[c], &attributes) && attributes.map_state == IsViewable &&
            attributes.width > 200) {
          window_ = children[c];
          width_ = attributes.width;
          height_ = attributes.height;
        }
      }
      if (children) XFree(children);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window_, 0u) << "no xterm window";
  }

  // The commonest colour other than black among the pixels of screen rows
  // first to last, columns 1 to columns (1-based).
  Rgb DominantColour(int first, int last, int columns = 80) {
    int cell_height = height_ / 25, cell_width = width_ / 80;
    XImage* image = XGetImage(display_, window_, 0, (first - 1) * cell_height, columns * cell_width,
                              (last - first + 1) * cell_height, AllPlanes, ZPixmap);
    std::map<Rgb, int> counts;
    for (int y = 0; y < image->height; y += 2)
      for (int x = 0; x < image->width; x += 2) {
        unsigned long pixel = XGetPixel(image, x, y);
        Rgb c{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
              static_cast<int>(pixel & 0xFF)};
        if (c.r + c.g + c.b > 0) ++counts[c];
      }
    XDestroyImage(image);
    Rgb best{0, 0, 0};
    int most = 0;
    for (const auto& [colour, count] : counts)
      if (count > most) best = colour, most = count;
    return best;
  }

  void PressKey() {
    pid_t pid = Spawn({"xdotool", "mousemove", "100", "100", "key", "space"});
    waitpid(pid, nullptr, 0);
  }

  std::string ExitStatus() {
    std::ifstream in(dir_.PathOf("status"));
    std::string status;
    in >> status;
    return status;
  }

  pid_t ProgramPid() {
    std::ifstream in(dir_.PathOf("pid"));
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

  pid_t xvfb_ = -1, xterm_ = -1;
  support::TempDir dir_;
  std::string display_name_;
  Display* display_ = nullptr;
  Window window_ = 0;
  int width_ = 0, height_ = 0;
};

// A PC text colour as the program sends it: a 6-bit DAC component v is
// round(v * 255 / 63).
Rgb PcColour(int colour) {
  term::Rgb8 c = pc::Scale6To8(pc::StandardColour(static_cast<uint8_t>(colour)));
  return Rgb{c.red, c.green, c.blue};
}

// The colour most glyphs of a row of the advertisement are drawn in.
Rgb InkOf(int row) {
  std::vector<std::string> cells = support::Cells(support::AdvertText()[row - 1]);
  std::map<char, int> counts;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != " ") ++counts[support::AdvertColours()[row - 1][i]];
  char commonest = '7';
  for (const auto& [code, count] : counts)
    if (count > counts[commonest]) commonest = code;
  return PcColour(commonest <= '9' ? commonest - '0' : commonest - 'A' + 10);
}

// The frame's top and bottom edges: one colour each, that the cycle never
// touches.
constexpr int TopEdgeRow = 6, BottomEdgeRow = 12;

bool Near(Rgb c, Rgb want) { return abs(c.r - want.r) < 24 && abs(c.g - want.g) < 24 && abs(c.b - want.b) < 24; }

constexpr Rgb Hues[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};

bool AllHuesIn(const std::set<Rgb>& colours) {
  for (Rgb hue : Hues) {
    bool seen = false;
    for (Rgb c : colours) seen |= Near(c, hue);
    if (!seen) return false;
  }
  return true;
}

TEST_F(XtermTest, BannerFollowsTheStepsAndThePaletteIsGivenBack) {
  const Rgb top_ink = InkOf(TopEdgeRow), bottom_ink = InkOf(BottomEdgeRow);
  StartXterm();
  // The limit is only a guard against a hang: the cycle runs until the key,
  // and the key comes only once enough has been seen, however long reading
  // the window takes on a busy machine.
  auto wait_until = [](auto done) {
    Clock::time_point start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > std::chrono::seconds(60)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  ASSERT_TRUE(wait_until([&] { return DominantColour(TopEdgeRow, TopEdgeRow) == top_ink; })) << "no advertisement";

  // From the picture to the sign-off: the banner goes through the hues
  // (more than 100 colours of them, the six corners among them, over as
  // many passes as it takes to see them), and the key is pressed once it
  // has; the frame's edges keep their colours all the while. The sign-off
  // is there once row 1 is mostly the light gray of its letters (the
  // banner's row has none). A row with no ink at all was read while xterm
  // repainted it, or cleared for the sign-off: such a look counts for
  // nothing.
  const Rgb none{0, 0, 0}, sign_off_letters = PcColour(7);
  std::set<Rgb> banner, top_edge, bottom_edge;
  bool key_sent = false;
  ASSERT_TRUE(wait_until([&] {
    if (DominantColour(1, 1) == sign_off_letters) return true;
    Rgb bottom = DominantColour(BottomEdgeRow, BottomEdgeRow), top = DominantColour(TopEdgeRow, TopEdgeRow);
    Rgb colour = DominantColour(1, TopEdgeRow - 1);
    if (bottom == none || top == none) return false;
    banner.insert(colour);
    top_edge.insert(top);
    bottom_edge.insert(bottom);
    if (!key_sent && banner.size() > 100 && AllHuesIn(banner)) PressKey(), key_sent = true;
    return false;
  })) << (key_sent ? "the cycle did not end" : "the banner did not go through the hues") << ": " << banner.size()
      << " colours seen";
  ASSERT_TRUE(key_sent) << "the cycle ended before a key";
  EXPECT_EQ(top_edge, std::set<Rgb>{top_ink});
  EXPECT_EQ(bottom_edge, std::set<Rgb>{bottom_ink});

  // The hold: keys typed until it has thrown away the one that ended the
  // cycle are thrown away too, so the last key waits until the program is
  // seen asleep again and again, waiting for it.
  int calm = 0;
  ASSERT_TRUE(wait_until([&] { return (calm = support::Sleeping(ProgramPid()) ? calm + 1 : 0) >= 10; }))
      << "the program never waited for the last key";
  PressKey();
  ASSERT_TRUE(wait_until([&] { return !ExitStatus().empty(); })) << "the program did not end";
  EXPECT_EQ(ExitStatus(), "0");
  // The shell drew four cells in palette slot 2 after the program.
  EXPECT_TRUE(wait_until([&] { return DominantColour(2, 2, 4) == (Rgb{0, 205, 0}); }))
      << "slot 2 is not xterm's own green again: " << DominantColour(2, 2, 4);
}

}  // namespace
