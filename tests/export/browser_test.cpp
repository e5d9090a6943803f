// The still and the animation on a web page, as a visitor's browser shows
// them: headless Chromium, driven over the DevTools protocol on a pipe,
// screenshots taken at two moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "decoded.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "reference.h"

namespace {

std::string FindChromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string path = std::string("/usr/bin/") + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

decoded::Bytes Base64(const std::string& text) {
  decoded::Bytes out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A'
          : c >= 'a' && c <= 'z' ? c - 'a' + 26
          : c >= '0' && c <= '9' ? c - '0' + 52
          : c == '+'             ? 62
          : c == '/'             ? 63
                                 : -1;
    if (v < 0) continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// The string value of "key":"..." in a message, or "".
std::string Field(const std::string& message, const std::string& key) {
  std::string start = "\"" + key + "\":\"";
  size_t at = message.find(start);
  if (at == std::string::npos) return "";
  at += start.size();
  return message.substr(at, message.find('"', at) - at);
}

// Chromium with --remote-debugging-pipe reads commands on its fd 3 and
// writes answers on its fd 4, each message ended by a NUL.
class Browser {
 public:
  Browser(const std::string& chromium, const std::string& profile) {
    int to_browser[2], from_browser[2];
    if (pipe(to_browser) != 0 || pipe(from_browser) != 0) return;
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-dev-shm-usage",  // a small /dev/shm crashes it
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--user-data-dir=" + profile,
                                     "--remote-debugging-pipe"};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // its sandbox refuses to run as root
    args.push_back("about:blank");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_browser[0], 3);
      dup2(from_browser[1], 4);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      for (int fd = 5; fd < 256; ++fd) close(fd);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(to_browser[0]);
    close(from_browser[1]);
    write_fd_ = to_browser[1];
    read_fd_ = from_browser[0];
  }
  ~Browser() {
    if (write_fd_ >= 0) close(write_fd_);
    if (read_fd_ >= 0) close(read_fd_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Sends a command and returns its answer ("" after 30 s without one).
  std::string Call(const std::string& method, const std::string& params = "{}", const std::string& session = "") {
    int id = ++last_id_;
    std::string message = "{\"id\":" + std::to_string(id) + ",";
    if (!session.empty()) message += "\"sessionId\":\"" + session + "\",";
    message += "\"method\":\"" + method + "\",\"params\":" + params + "}";
    message.push_back('\0');
    if (write(write_fd_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return "";
    std::string want = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string answer = Next();
      if (answer.empty() || answer.rfind(want, 0) == 0) return answer;
    }
  }

 private:
  std::string Next() {
    for (;;) {
      size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        std::string message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return message;
      }
      pollfd p{read_fd_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return "";
      char chunk[65536];
      ssize_t n = read(read_fd_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int write_fd_ = -1, read_fd_ = -1;
  int last_id_ = 0;
  std::string buffer_;
};

void Write(const std::string& path, const decoded::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(ExportInABrowser, ChromiumShowsTheFrameColoursExactAndTheBannerMoving) {
  std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no Chromium (Debian: chromium)";
  raster::Font font;
  if (!reference::DefaultFont(font)) GTEST_SKIP() << "no default font (Debian: console-data)";

  sim::Recording recording;
  std::string error;
  ASSERT_TRUE(sim::RecordWholeRun(recording, error)) << error;
  exporter::Image drawn = exporter::Draw(recording.advert, font, 1);
  exporter::Bytes png, webp;
  ASSERT_TRUE(exporter::EncodePng(drawn, png, error)) << error;
  ASSERT_TRUE(exporter::EncodeAnimation(recording, false, font, 1, webp, error)) << error;

  support::TempDir temp;  // removed, with Chromium's profile in it, however the test ends
  const std::string& dir = temp.Path();
  Write(dir + "/advert.png", png);
  Write(dir + "/advert.webp", webp);
  std::ofstream(dir + "/index.html")
      << "<!doctype html><html><head><meta charset=utf-8><style>"
         "html,body{margin:0;padding:0;background:#808080}img{display:block}</style></head><body>"
         "<img src=advert.png width=720 height=400><img src=advert.webp width=720 height=400></body></html>\n";

  std::vector<decoded::Image> shots;
  {
    Browser browser(chromium, dir + "/profile");
    std::string target = Field(browser.Call("Target.createTarget", "{\"url\":\"about:blank\"}"), "targetId");
    ASSERT_FALSE(target.empty()) << "Chromium did not answer on its DevTools pipe";
    std::string session =
        Field(browser.Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
              "sessionId");
    ASSERT_FALSE(session.empty());
    browser.Call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":720,\"height\":800,\"deviceScaleFactor\":1,\"mobile\":false}", session);
    browser.Call("Page.navigate", "{\"url\":\"file://" + dir + "/index.html\"}", session);
    bool loaded = false;
    for (int i = 0; i < 100 && !loaded; ++i) {
      std::string answer = browser.Call(
          "Runtime.evaluate",
          "{\"expression\":\"[...document.images].length==2&&[...document.images].every(i=>i.complete&&i.naturalWidth==720)\"}",
          session);
      loaded = answer.find("\"value\":true") != std::string::npos;
      if (!loaded) usleep(100000);
    }
    ASSERT_TRUE(loaded) << "the page's two images did not load";
    for (int shot = 0; shot < 2; ++shot) {
      if (shot) usleep(1300 * 1000);  // well inside one pass of 5.76 s, and more than a step
      std::string answer = browser.Call("Page.captureScreenshot", "{\"format\":\"png\"}", session);
      decoded::Image image;
      ASSERT_TRUE(decoded::Png(Base64(Field(answer, "data")), image)) << "screenshot " << shot;
      ASSERT_EQ(image.width, 720);
      ASSERT_EQ(image.height, 800);
      shots.push_back(image);
    }
  }

  // The still: every pixel as drawn, the frame's light red and red among them.
  for (const decoded::Image& shot : shots) {
    int differ = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 720; ++x) differ += shot.At(x, y) != drawn.At(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the still that the browser shows in other colours";
    EXPECT_EQ(shot.At(6 * 9 + 4, 5 * 16 + 8), (pc::Rgb8{0xFF, 0x55, 0x55})) << "the top edge, light red";
    EXPECT_EQ(shot.At(73 * 9 + 4, 6 * 16 + 8), (pc::Rgb8{0xAA, 0x00, 0x00})) << "the right side, red";
    // The animation: below the banner the still's pixels.
    differ = 0;
    for (int y = 5 * 16; y < 400; ++y)
      for (int x = 0; x < 720; ++x)
        differ += shot.At(x, 400 + y) != drawn.At(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the animation below the banner that differ from the still";
  }
  // The banner, in one of the pass's colours, another one at each moment.
  std::set<std::vector<uint8_t>> pass_colours;
  for (size_t step = kestravo::FadeInSteps; step < recording.steps.size(); ++step) {
    pc::Rgb8 c = pc::Scale6To8(recording.steps[step].dac[2]);
    pass_colours.insert({c.red, c.green, c.blue});
  }
  pc::Rgb8 banner[2];
  for (int i = 0; i < 2; ++i) {
    banner[i] = shots[static_cast<size_t>(i)].At(3 * 9 + 4, 400 + 8);
    EXPECT_TRUE(pass_colours.count({banner[i].red, banner[i].green, banner[i].blue}))
        << "screenshot " << i << ": the banner in a colour of no step";
  }
  EXPECT_NE(banner[0], banner[1]) << "the banner stood still for 1.3 s";
}

}  // namespace
