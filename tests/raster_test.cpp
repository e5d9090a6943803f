#include <gtest/gtest.h>

#include <vector>

#include "pc/raster/font.h"
#include "pc/raster/raster.h"

namespace {

// A font whose every glyph is the same: the top row lit but for its last
// pixel, the bottom row with only the last pixel lit, the rest dark.
raster::Font TestFont() {
  raster::Font font{};
  for (auto& glyph : font.glyphs) {
    glyph[0] = 0xFE;
    glyph[15] = 0x01;
  }
  return font;
}

struct Screen {
  vga::Machine vga;
  std::vector<pc::Rgb8> pixels = std::vector<pc::Rgb8>(raster::Width * raster::Height);
  Screen() { vga::PowerOn(vga); }
  pc::Rgb8 At(int x, int y) const { return pixels[y * raster::Width + x]; }
};

constexpr pc::Rgb8 Black{0, 0, 0};
constexpr pc::Rgb8 LightRed{0xFF, 0x55, 0x55};
constexpr pc::Rgb8 Blue{0, 0, 0xAA};

TEST(Raster, TheNinthColumnRepeatsTheEighthOnlyForLineDrawingCodes) {
  struct Case {
    uint8_t ch;
    bool extends;
  } cases[] = {{'A', false}, {0xBF, false}, {0xC0, true}, {0xC4, true}, {0xDA, true},
               {0xDB, true}, {0xDF, true},  {0xE0, false}, {0xB3, false}};
  raster::Font font = TestFont();
  for (const Case& c : cases) {
    Screen s;
    s.vga.cells[0][0] = pc::Cell{c.ch, 0x1C};  // light red on blue
    raster::DrawScreen(s.vga, font, false, s.pixels.data());
    EXPECT_EQ(s.At(0, 0), LightRed);
    EXPECT_EQ(s.At(7, 0), Blue) << "the top row's eighth pixel is dark";
    EXPECT_EQ(s.At(8, 0), Blue) << "so its ninth is background either way";
    EXPECT_EQ(s.At(7, 15), LightRed);
    EXPECT_EQ(s.At(8, 15), c.extends ? LightRed : Blue) << "code " << std::hex << int(c.ch);
    EXPECT_EQ(s.At(9, 1), Black) << "the next cell: a blank in light gray on black";
  }
}

TEST(Raster, ColoursComeFromTheDacThroughThePaletteRegisters) {
  Screen s;
  raster::Font font = TestFont();
  s.vga.cells[24][79] = pc::Cell{'x', 0x62};  // green on brown, the last cell
  vga::OutPort(s.vga, pc::DacWriteIndexPort, 2);
  for (uint8_t v : {63, 0, 21}) vga::OutPort(s.vga, pc::DacDataPort, v);
  raster::DrawScreen(s.vga, font, false, s.pixels.data());
  int x = 79 * 9, y = 24 * 16;
  EXPECT_EQ(s.At(x, y), (pc::Rgb8{0xFF, 0, 0x55})) << "colour 2 as DAC entry 2 now holds it";
  EXPECT_EQ(s.At(x + 8, y), (pc::Rgb8{0xAA, 0x55, 0})) << "brown, through entry 14h";
}

TEST(Raster, TheCursorLightsItsScanLinesInItsCellsForeground) {
  struct Case {
    uint16_t type;
    int first, last;  // lines lit, -1 for none
  } cases[] = {{0x0607, 12, 15}, {0x0506, 10, 13}, {0x2607, -1, -1}, {0x0000, 0, 1}, {0x0705, -1, -1}};
  for (const Case& c : cases)
    for (int line = 0; line < 16; ++line)
      EXPECT_EQ(raster::CursorLine(c.type, line), c.first >= 0 && line >= c.first && line <= c.last)
          << std::hex << c.type << std::dec << " line " << line;

  Screen s;
  raster::Font font{};
  s.vga.cells[1][2] = pc::Cell{' ', 0x0C};
  s.vga.cursor_column = 2;
  s.vga.cursor_row = 1;
  raster::DrawScreen(s.vga, font, true, s.pixels.data());
  EXPECT_EQ(s.At(2 * 9 + 4, 16 + 11), Black);
  EXPECT_EQ(s.At(2 * 9 + 4, 16 + 12), LightRed);
  EXPECT_EQ(s.At(2 * 9 + 8, 16 + 15), LightRed) << "all nine columns";
  raster::DrawScreen(s.vga, font, false, s.pixels.data());
  EXPECT_EQ(s.At(2 * 9 + 4, 16 + 12), Black) << "a still draws no cursor";
}

TEST(Raster, TheCursorBlinksEvery8Frames) {
  EXPECT_TRUE(raster::CursorShownAt(0));
  EXPECT_TRUE(raster::CursorShownAt(114));
  EXPECT_FALSE(raster::CursorShownAt(115));
  EXPECT_FALSE(raster::CursorShownAt(228));
  EXPECT_TRUE(raster::CursorShownAt(229));
}

std::vector<uint8_t> Psf1(uint8_t mode, uint8_t height, int glyph_bytes_given) {
  std::vector<uint8_t> bytes = {0x36, 0x04, mode, height};
  for (int i = 0; i < glyph_bytes_given; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

std::vector<uint8_t> Psf2(uint32_t count, uint32_t height, uint32_t width) {
  uint32_t glyph_bytes = height * ((width + 7) / 8);
  uint32_t header[8] = {0x864AB572, 0, 32, 0, count, glyph_bytes, height, width};
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(header), reinterpret_cast<uint8_t*>(header) + 32);
  for (uint32_t i = 0; i < count * glyph_bytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

TEST(PsfFont, ReadsVersions1And2AndRefusesOtherShapes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // nullptr: read
  } cases[] = {
      {"PSF1 of 256", Psf1(0x02, 16, 4096), nullptr},
      {"PSF2 of 256", Psf2(256, 16, 8), nullptr},
      {"PSF1 of 512", Psf1(0x03, 16, 8192), "not a font of 256 glyphs"},
      {"PSF1 8 x 8", Psf1(0x00, 8, 2048), "not a font of 8 x 16 glyphs"},
      {"PSF2 9 wide", Psf2(256, 16, 9), "not a font of 8 x 16 glyphs"},
      {"PSF2 of 512", Psf2(512, 16, 8), "not a font of 256 glyphs"},
      {"PSF1 cut short", Psf1(0x00, 16, 4000), "font file cut short"},
      {"a PNG", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, "not a PSF font"},
      {"empty", {}, "not a PSF font"},
  };
  for (const Case& c : cases) {
    raster::Font font{};
    std::string error;
    bool read = raster::ParsePsf(c.bytes.data(), c.bytes.size(), font, error);
    EXPECT_EQ(read, c.error == nullptr) << c.what;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.what;
    }
    if (read) {
      size_t at = c.bytes[0] == 0x36 ? 4 : 32;
      EXPECT_EQ(font.glyphs[0xDB][3], c.bytes[at + 0xDB * 16 + 3]) << c.what;
    }
  }
}

}  // namespace
