// The still and the animation on a web page, as a visitor's browser shows
// them: headless Chromium, driven over the DevTools protocol by the browser
// tests' client, screenshots taken at two moments of real time (the
// browser plays an animated image on its own clock).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/export/decoded.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "tests/export/reference.h"

namespace {

// The browser tests' one DevTools client (tests/support/cdp.py), as a
// command: screenshots of a page, some time apart. Its status: 0, 77 when
// there is no Chromium, else a failure.
int Shoot(const std::string& url, int width, int height, const std::string& prefix, int count, int apart_ms,
          const std::string& ready) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> args = {KESTRAVO_PYTHON, KESTRAVO_CDP, "shoot", url, std::to_string(width),
                                     std::to_string(height), prefix, std::to_string(count),
                                     std::to_string(apart_ms), ready};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void Write(const std::string& path, const decoded::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(ExportInABrowser, ChromiumShowsTheFrameColoursExactAndTheBannerMoving) {
  raster::Font font;
  if (!reference::DefaultFont(font)) GTEST_SKIP() << "no default font (Debian: console-data)";

  sim::Recording recording;
  std::string error;
  ASSERT_TRUE(sim::RecordWholeRun(recording, error)) << error;
  exporter::Image drawn = exporter::Draw(recording.advert, font, 1);
  exporter::Bytes png, webp;
  ASSERT_TRUE(exporter::EncodePng(drawn, png, error)) << error;
  ASSERT_TRUE(exporter::EncodeAnimation(recording, false, font, 1, webp, error)) << error;

  support::TempDir temp;  // removed, with the screenshots in it, however the test ends
  const std::string& dir = temp.Path();
  Write(dir + "/advert.png", png);
  Write(dir + "/advert.webp", webp);
  std::ofstream(dir + "/index.html")
      << "<!doctype html><html><head><meta charset=utf-8><style>"
         "html,body{margin:0;padding:0;background:#808080}img{display:block}</style></head><body>"
         "<img src=advert.png width=720 height=400><img src=advert.webp width=720 height=400></body></html>\n";

  const char* ready = "[...document.images].length == 2 && "
                      "[...document.images].every(i => i.complete && i.naturalWidth == 720)";
  // Well inside one pass of 5.76 s, and more than a step.
  int shot_status = Shoot("file://" + dir + "/index.html", 720, 800, dir + "/shot", 2, 1300, ready);
  if (shot_status == 77) GTEST_SKIP() << "no Chromium (Debian: chromium)";
  ASSERT_EQ(shot_status, 0) << "the screenshots of the page";
  std::vector<decoded::Image> shots;
  for (int shot = 0; shot < 2; ++shot) {
    decoded::Image image;
    ASSERT_TRUE(decoded::Png(decoded::ReadFile(dir + "/shot" + std::to_string(shot) + ".png"), image))
        << "screenshot " << shot;
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 800);
    shots.push_back(image);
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
