// The pictures kestravo-export makes, read back as a viewer reads them and
// held against the screens of the simulated PC.
#include <gtest/gtest.h>

#include "decoded.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "reference.h"

namespace {

struct Recorded {
  raster::Font font{};
  bool have_font = false;
  sim::Recording recording;
};

const Recorded& TheRun() {
  static Recorded* recorded = [] {
    auto* r = new Recorded;
    r->have_font = reference::DefaultFont(r->font);
    std::string error;
    if (!sim::RecordWholeRun(r->recording, error)) ADD_FAILURE() << error;
    return r;
  }();
  return *recorded;
}

#define NEED_FONT()                                                                                    \
  if (!TheRun().have_font) {                                                                           \
    GTEST_SKIP() << "no default font: " << raster::DefaultFontPath << " (Debian: console-data)";       \
  }                                                                                                    \
  static_assert(true, "")

decoded::Image Still(const vga::Machine& screen, int scale = 1) {
  exporter::Bytes png;
  std::string error;
  EXPECT_TRUE(exporter::EncodePng(exporter::Draw(screen, TheRun().font, scale), png, error)) << error;
  decoded::Image image;
  EXPECT_TRUE(decoded::Png(png, image));
  return image;
}

exporter::Bytes AnimationFile(bool fade_in) {
  exporter::Bytes webp;
  std::string error;
  EXPECT_TRUE(exporter::EncodeAnimation(TheRun().recording, fade_in, TheRun().font, 1, webp, error)) << error;
  return webp;
}

decoded::Animation Animation(bool fade_in) {
  exporter::Bytes webp = AnimationFile(fade_in);
  decoded::Animation animation;
  EXPECT_TRUE(decoded::Webp(webp, animation));
  return animation;
}

// The colour of DAC entry 2 at step s of each ramp, 0 the fade in.
pc::Rgb6 RampColour(int ramp, int s) {
  uint8_t v = static_cast<uint8_t>(s), w = static_cast<uint8_t>(63 - s);
  switch (ramp) {
    case 0: return {v, 0, 0};
    case 1: return {63, v, 0};
    case 2: return {w, 63, 0};
    case 3: return {0, 63, v};
    case 4: return {0, w, 63};
    case 5: return {v, 0, 63};
    default: return {63, 0, w};
  }
}

pc::Rgb8 Widened(pc::Rgb6 c) { return pc::Scale6To8(c); }

// A pixel inside the banner's first full block, column 4 of row 1.
constexpr int BannerX = 3 * 9 + 4, BannerY = 8;

TEST(ExportStill, EveryCellIsItsGlyphInItsDacColours) {
  NEED_FONT();
  vga::Machine advert = reference::Advert();
  decoded::Image still = Still(TheRun().recording.advert);
  EXPECT_EQ(reference::CellsDiffer(still, advert, TheRun().font), "");
  EXPECT_EQ(advert.cells[0][3].ch, 0xDB);
  EXPECT_EQ(still.At(BannerX, BannerY), (pc::Rgb8{0x00, 0xAA, 0x00})) << "the banner in the standard green";
}

TEST(ExportStill, TheSignOffScreenWithoutItsCursor) {
  NEED_FONT();
  vga::Machine sign_off = reference::SignOff();
  ASSERT_FALSE(pc::CursorHidden(sign_off.cursor_type)) << "the run ends with the cursor shown";
  decoded::Image still = Still(TheRun().recording.last);
  EXPECT_EQ(reference::CellsDiffer(still, sign_off, TheRun().font), "");
}

TEST(ExportStill, ScaleMakesEachPixelASquareBlock) {
  NEED_FONT();
  for (int scale : {2, 3}) {
    decoded::Image still = Still(TheRun().recording.advert, scale);
    EXPECT_EQ(reference::CellsDiffer(still, reference::Advert(), TheRun().font, scale), "") << "scale " << scale;
  }
}

TEST(ExportStill, TheNinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  NEED_FONT();
  decoded::Image still = Still(TheRun().recording.advert);
  const raster::Font& font = TheRun().font;
  struct Case {
    const char* what;
    int column, row;  // 1-based
    uint8_t ch;
    bool joins;
  } cases[] = {
      {"the frame's top left corner", 7, 6, 0xDA, true},
      {"the top edge", 8, 6, 0xC4, true},
      {"the bottom left corner", 7, 12, 0xC0, true},
      {"a banner block", 4, 1, 0xDB, true},
      {"a right half block", 0, 0, 0xDE, true},  // found below
      {"the left side", 7, 7, 0xB3, false},
      {"the top right corner", 74, 6, 0xBF, false},
  };
  const vga::Machine& screen = TheRun().recording.advert;
  for (Case c : cases) {
    for (int at = 0; at < 5 * 80 && c.column == 0; ++at)  // the banner's first of them
      if (screen.cells[at / 80][at % 80].ch == c.ch) c.column = at % 80 + 1, c.row = at / 80 + 1;
    ASSERT_EQ(screen.cells[c.row - 1][c.column - 1].ch, c.ch) << c.what;
    pc::Cell cell = screen.cells[c.row - 1][c.column - 1];
    int lit_rows = 0;
    for (int line = 0; line < 16; ++line) {
      bool eighth = font.glyphs[c.ch][line] & 1;
      pc::Rgb8 ninth = still.At((c.column - 1) * 9 + 8, (c.row - 1) * 16 + line);
      bool want = c.joins && eighth;
      EXPECT_EQ(ninth, reference::Shown(screen, want ? cell.attr & 0x0F : cell.attr >> 4))
          << c.what << ", line " << line;
      lit_rows += eighth;
    }
    if (c.joins) {
      EXPECT_GT(lit_rows, 0) << c.what << ": its eighth column has lit pixels to repeat";
    }
  }
}

TEST(ExportAnimation, OnePassOf384StepsOf15msLoopingForEver) {
  NEED_FONT();
  decoded::Animation animation = Animation(false);
  EXPECT_EQ(animation.width, 720);
  EXPECT_EQ(animation.height, 400);
  EXPECT_EQ(animation.loop_count, 0);
  EXPECT_EQ(animation.TotalMs(), 5760);
  for (size_t i = 0; i < animation.duration_ms.size(); ++i)
    EXPECT_EQ(animation.duration_ms[i] % 15, 0) << "frame " << i << ": " << animation.duration_ms[i] << " ms";
  // Each of the five corners inside the pass is written on two steps and
  // held for 30 ms; the corner between passes is the loop's seam.
  EXPECT_EQ(animation.frames.size(), 384u - 5);
  for (int step : {0, 1, 37, 63, 64, 127, 128, 200, 255, 300, 383}) {
    pc::Rgb8 want = Widened(RampColour(1 + step / 64, step % 64));
    EXPECT_EQ(animation.At(step * 15).At(BannerX, BannerY), want) << "step " << step;
  }
  // After the first, whole, frame only the rectangle that changed is stored:
  // the banner's, in rows 1 to 5.
  ASSERT_FALSE(animation.stored.empty());
  EXPECT_EQ(animation.stored[0].width * animation.stored[0].height, 720 * 400);
  for (size_t i = 1; i < animation.stored.size(); ++i)
    EXPECT_LE(animation.stored[i].y + animation.stored[i].height, 5 * 16) << "frame " << i;
  EXPECT_EQ(animation.frames.front().At(BannerX, BannerY), animation.frames.back().At(BannerX, BannerY))
      << "the pass ends on the red it begins with";
  for (int step : {10, 200, 383})
    EXPECT_EQ(reference::CellsDiffer(animation.At(step * 15), reference::AtStep(64 + step), TheRun().font), "")
        << "step " << step;
}

TEST(ExportAnimation, WithTheFadeInFromBlackFirst) {
  NEED_FONT();
  decoded::Animation animation = Animation(true);
  EXPECT_EQ(animation.loop_count, 0);
  EXPECT_EQ(animation.TotalMs(), 6720);
  for (int ms : animation.duration_ms) EXPECT_EQ(ms % 15, 0) << ms << " ms";
  EXPECT_EQ(animation.frames.size(), 448u - 6);
  for (int step : {0, 1, 40, 63, 64, 447}) {
    pc::Rgb8 want = step < 64 ? Widened(RampColour(0, step)) : Widened(RampColour(1 + (step - 64) / 64, step % 64));
    EXPECT_EQ(animation.At(step * 15).At(BannerX, BannerY), want) << "step " << step;
  }
  EXPECT_EQ(reference::CellsDiffer(animation.frames.front(), reference::AtStep(0), TheRun().font), "");
}

// The ANIM chunk: the canvas's background colour as bytes blue, green, red,
// alpha, then the loop count, 16 bits little-endian. Opaque black, for ever.
TEST(ExportAnimation, TheBackgroundIsOpaqueBlackAndTheLoopForEver) {
  NEED_FONT();
  for (bool fade_in : {false, true}) {
    decoded::Bytes anim = decoded::RiffChunk(AnimationFile(fade_in), "ANIM");
    EXPECT_EQ(anim, (decoded::Bytes{0x00, 0x00, 0x00, 0xFF, 0x00, 0x00})) << "fade in " << fade_in;
  }
}

// A few steps at scales that put a change at an odd pixel (where a frame,
// stored at an even place, must begin a pixel early): each frame shows its
// screen, and each after the first stores no more than the change.
TEST(ExportAnimation, AtEveryScaleEachFrameIsItsScreenAndStoresOnlyTheChange) {
  NEED_FONT();
  sim::Recording recording = TheRun().recording;
  const size_t first = kestravo::FadeInSteps;
  recording.steps.resize(first + 4);
  recording.step_ms.resize(first + 4);
  // Step 2 is step 1 with a letter in column 40 of row 13, whose pixels
  // begin at 351, 192 (odd at scales 1 and 3); step 3 is step 2 again.
  recording.steps[first + 2] = recording.steps[first + 1];
  recording.steps[first + 2].cells[12][39] = pc::Cell{'K', 0x1E};
  recording.steps[first + 3] = recording.steps[first + 2];
  for (int scale : {1, 2, 3}) {
    exporter::Bytes webp;
    std::string error;
    ASSERT_TRUE(exporter::EncodeAnimation(recording, false, TheRun().font, scale, webp, error)) << error;
    decoded::Animation animation;
    ASSERT_TRUE(decoded::Webp(webp, animation)) << "scale " << scale;
    EXPECT_EQ(animation.width, 720 * scale);
    EXPECT_EQ(animation.height, 400 * scale);
    ASSERT_EQ(animation.frames.size(), 3u) << "scale " << scale;
    EXPECT_EQ(animation.duration_ms, (std::vector<int>{15, 15, 30})) << "scale " << scale;
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(reference::CellsDiffer(animation.frames[i], recording.steps[first + i], TheRun().font, scale), "")
          << "scale " << scale << ", frame " << i;
    const decoded::Animation::Rect& whole = animation.stored[0];
    EXPECT_EQ(whole.width * whole.height, 720 * 400 * scale * scale);
    const decoded::Animation::Rect& banner = animation.stored[1];
    EXPECT_LE(banner.y + banner.height, 5 * 16 * scale) << "scale " << scale;
    const decoded::Animation::Rect& letter = animation.stored[2];
    EXPECT_EQ(letter.x, 351 * scale / 2 * 2) << "scale " << scale;
    EXPECT_EQ(letter.x + letter.width, 360 * scale) << "scale " << scale;
    EXPECT_EQ(letter.y, 192 * scale) << "scale " << scale;
    EXPECT_EQ(letter.height, 16 * scale) << "scale " << scale;
  }
}

}  // namespace
