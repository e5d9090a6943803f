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
#include <sys/file.h>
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
    // Xvfb picks a free display and tells us which on a pipe. The tests
    // start their servers one at a time, under a lock they share: servers
    // that pick their numbers side by side can end up on one number.
    const char* tmp = getenv("TMPDIR");
    std::string lock_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestravo-xvfb.lock";
    struct Lock {
      int fd;
      ~Lock() {
        if (fd >= 0) close(fd);  // and with it the lock, however SetUp ends
      }
    } lock{open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)};
    if (lock.fd < 0) lock.fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock.fd >= 0) flock(lock.fd, LOCK_EX);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0), dup2(null_fd, 1), dup2(null_fd, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_name_ = ":" + number;
    display_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(display_, nullptr);

    dir_.MakeFile("KESTRAVO.COM", 0644, "MZ");
  }

  void TearDown() override {
    if (xterm_ > 0) kill(xterm_, SIGKILL), waitpid(xterm_, nullptr, 0);
    if (display_) XCloseDisplay(display_);
    if (xvfb_ > 0) kill(xvfb_, SIGTERM), waitpid(xvfb_, nullptr, 0);
  }

  // After the program, the shell prints four cells in palette slot 2.
  void StartXterm() {
    std::string script = "cd '" + dir_.Path() + "' && '" KESTRAVO_BINARY "'; echo $? > status; " +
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

  pid_t xvfb_ = -1, xterm_ = -1;
  support::TempDir dir_;
  std::string display_name_;
  Display* display_ = nullptr;
  Window window_ = 0;
  int width_ = 0, height_ = 0;
};

// The colour most glyphs of a row of the advertisement are drawn in, as
// the program sends it: a 6-bit DAC component v is round(v * 255 / 63).
Rgb InkOf(int row) {
  std::vector<std::string> cells = support::Cells(support::AdvertText()[row - 1]);
  std::map<char, int> counts;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != " ") ++counts[support::AdvertColours()[row - 1][i]];
  char commonest = '7';
  for (const auto& [code, count] : counts)
    if (count > counts[commonest]) commonest = code;
  int colour = commonest <= '9' ? commonest - '0' : commonest - 'A' + 10;
  term::Rgb8 c = pc::Scale6To8(pc::StandardColour(static_cast<uint8_t>(colour)));
  return Rgb{c.red, c.green, c.blue};
}

// The frame's top and bottom edges: one colour each, that the cycle never
// touches.
constexpr int TopEdgeRow = 6, BottomEdgeRow = 12;

bool Near(Rgb c, Rgb want) { return abs(c.r - want.r) < 24 && abs(c.g - want.g) < 24 && abs(c.b - want.b) < 24; }

TEST_F(XtermTest, BannerFollowsTheStepsAndThePaletteIsGivenBack) {
  const Rgb top_ink = InkOf(TopEdgeRow), bottom_ink = InkOf(BottomEdgeRow);
  StartXterm();
  auto wait_until = [](auto done) {
    Clock::time_point start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > std::chrono::seconds(20)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  ASSERT_TRUE(wait_until([&] { return DominantColour(TopEdgeRow, TopEdgeRow) == top_ink; })) << "no advertisement";

  // From the picture to the sign-off: the banner goes through the hues, a
  // new colour at most every step; the frame's edges keep theirs.
  std::set<Rgb> banner, top_edge, bottom_edge;
  Clock::time_point key_at = Clock::now() + std::chrono::seconds(2);
  bool key_sent = false;
  ASSERT_TRUE(wait_until([&] {
    Rgb bottom = DominantColour(BottomEdgeRow, BottomEdgeRow);
    if (!(bottom == bottom_ink)) return true;  // the sign-off cleared the screen
    Rgb top = DominantColour(TopEdgeRow, TopEdgeRow), colour = DominantColour(1, TopEdgeRow - 1);
    if (!(DominantColour(BottomEdgeRow, BottomEdgeRow) == bottom_ink)) return true;  // it did so meanwhile
    banner.insert(colour);
    top_edge.insert(top);
    bottom_edge.insert(bottom);
    if (!key_sent && Clock::now() > key_at) PressKey(), key_sent = true;
    return false;
  })) << "the cycle did not end";
  EXPECT_GT(banner.size(), 100u) << "the banner hardly changed colour";
  for (Rgb hue : {Rgb{255, 0, 0}, Rgb{255, 255, 0}, Rgb{0, 255, 0}, Rgb{0, 255, 255}, Rgb{0, 0, 255},
                  Rgb{255, 0, 255}}) {
    bool seen = false;
    for (Rgb c : banner) seen |= Near(c, hue);
    EXPECT_TRUE(seen) << "never near " << hue;
  }
  EXPECT_EQ(top_edge, std::set<Rgb>{top_ink});
  EXPECT_EQ(bottom_edge, std::set<Rgb>{bottom_ink});

  PressKey();
  ASSERT_TRUE(wait_until([&] { return !ExitStatus().empty(); })) << "the program did not end";
  EXPECT_EQ(ExitStatus(), "0");
  // The shell drew four cells in palette slot 2 after the program.
  EXPECT_TRUE(wait_until([&] { return DominantColour(2, 2, 4) == (Rgb{0, 205, 0}); }))
      << "slot 2 is not xterm's own green again: " << DominantColour(2, 2, 4);
}

}  // namespace
