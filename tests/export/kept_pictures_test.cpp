// The pictures the README opens with, kept in doc/, against what the
// program draws now: decoded pixels and frame durations, not bytes, so that
// another encoder's version does not count as a change.
#include <gtest/gtest.h>

#include "decoded.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "reference.h"

namespace {

constexpr const char* Remake =
    "; make them again with build/export/kestravo-export --still doc/advert.png --animation doc/advert.webp";

struct Now {
  raster::Font font{};
  sim::Recording recording;
};

bool Prepare(Now& now) {
  std::string error;
  if (!reference::DefaultFont(now.font)) return false;
  EXPECT_TRUE(sim::RecordWholeRun(now.recording, error)) << error;
  return true;
}

bool Same(const decoded::Image& a, const exporter::Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(KeptPictures, TheStillIsWhatTheProgramDraws) {
  Now now;
  if (!Prepare(now)) GTEST_SKIP() << "no default font " << raster::DefaultFontPath << " (Debian: console-data)";
  decoded::Image kept;
  ASSERT_TRUE(decoded::Png(decoded::ReadFile(KESTRAVO_SOURCE_DIR "/doc/advert.png"), kept)) << "doc/advert.png";
  EXPECT_TRUE(Same(kept, exporter::Draw(now.recording.advert, now.font, 1))) << "doc/advert.png is out of date"
                                                                           << Remake;
}

TEST(KeptPictures, TheAnimationIsWhatTheProgramDraws) {
  Now now;
  if (!Prepare(now)) GTEST_SKIP() << "no default font " << raster::DefaultFontPath << " (Debian: console-data)";
  decoded::Animation kept;
  ASSERT_TRUE(decoded::Webp(decoded::ReadFile(KESTRAVO_SOURCE_DIR "/doc/advert.webp"), kept)) << "doc/advert.webp";
  EXPECT_EQ(kept.loop_count, 0);
  EXPECT_EQ(decoded::RiffChunk(decoded::ReadFile(KESTRAVO_SOURCE_DIR "/doc/advert.webp"), "ANIM"),
            (decoded::Bytes{0x00, 0x00, 0x00, 0xFF, 0x00, 0x00}))
      << "the background opaque black, the loop for ever" << Remake;

  // One pass, a screen for every step, the same screen on steps in a row
  // as one frame that stands for all of them.
  std::vector<exporter::Image> screens;
  std::vector<int> duration_ms;
  for (size_t step = kestravo::FadeInSteps; step < now.recording.steps.size(); ++step) {
    exporter::Image image = exporter::Draw(now.recording.steps[step], now.font, 1);
    if (!screens.empty() && screens.back().pixels == image.pixels) {
      duration_ms.back() += now.recording.step_ms[step];
      continue;
    }
    screens.push_back(std::move(image));
    duration_ms.push_back(now.recording.step_ms[step]);
  }
  ASSERT_EQ(kept.frames.size(), screens.size()) << "doc/advert.webp is out of date" << Remake;
  EXPECT_EQ(kept.duration_ms, duration_ms) << "doc/advert.webp is out of date" << Remake;
  for (size_t i = 0; i < screens.size(); ++i)
    EXPECT_TRUE(Same(kept.frames[i], screens[i])) << "doc/advert.webp, frame " << i << ", is out of date" << Remake;
}

}  // namespace
