#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "pc/raster/font.h"
#include "pc/raster/raster.h"
#include "tests/support/files.h"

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

std::vector<uint8_t> Psf2(uint32_t count, uint32_t height, uint32_t width, uint32_t version = 0,
                          uint32_t header_bytes = 32) {
  uint32_t glyph_bytes = height * ((width + 7) / 8);
  uint32_t header[8] = {0x864AB572, version, header_bytes, 0, count, glyph_bytes, height, width};
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(header), reinterpret_cast<uint8_t*>(header) + 32);
  bytes.resize(header_bytes > 32 ? header_bytes : 32, 0xEE);  // a later version's fields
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
      {"PSF2 with a header of 40 bytes", Psf2(256, 16, 8, 0, 40), nullptr},
      {"PSF2 with a header of 16 bytes", Psf2(256, 16, 8, 0, 16), "a PSF2 header shorter than its 32 bytes"},
      {"PSF2 with a header of 0 bytes", Psf2(256, 16, 8, 0, 0), "a PSF2 header shorter than its 32 bytes"},
      {"PSF2 version 1", Psf2(256, 16, 8, 1), "a PSF2 font of a version other than 0"},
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
      size_t at = c.bytes[0] == 0x36 ? 4 : c.bytes[8];
      EXPECT_EQ(font.glyphs[0xDB][3], c.bytes[at + 0xDB * 16 + 3]) << c.what;
    }
  }
}

std::string Gzipped(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 32;
  std::string out(size, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);  // 16: a gzip wrapper
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Files as the console keeps them, gzipped or not, and the ways a file can
// fail to be a whole font.
TEST(PsfFont, AFileIsReadWholeOrRefused) {
  support::TempDir dir;
  std::vector<uint8_t> psf = Psf1(0x00, 16, 4096);
  std::string plain(psf.begin(), psf.end()), gz = Gzipped(psf);
  std::string flipped = gz;
  flipped[gz.size() - 6] ^= 0x10;  // inside the CRC
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // nullptr: read
  } cases[] = {
      {"a PSF1 file", plain, nullptr},
      {"the same gzipped", gz, nullptr},
      {"the gzip without the last byte of its length", gz.substr(0, gz.size() - 1),
       "a gzip stream that ends before its trailer (cut short or damaged)"},
      {"the gzip without its trailer", gz.substr(0, gz.size() - 8),
       "a gzip stream that ends before its trailer (cut short or damaged)"},
      {"the gzip cut in the middle", gz.substr(0, gz.size() / 2),
       "a gzip stream that ends before its trailer (cut short or damaged)"},
      {"the gzip with a bit of its CRC flipped", flipped, "cannot be read (a damaged gzip file?)"},
      // A flipped bit in the data that reads on past the file's end: 4390
      // bytes come out, more than the 4100 of a PSF1 font, and then the
      // stream is found unfinished.
      {"36 bytes of a gzip stream that runs past its end",
       FromHex("1f8b0800000000000203edc1411100000803a03d0c609af58f660f0fe86401000000bc77"),
       "a gzip stream that ends before its trailer (cut short or damaged)"},
  };
  for (const Case& c : cases) {
    std::string path = dir.PathOf("font");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    raster::Font font{};
    std::string error;
    bool read = raster::LoadPsf(path, font, error);
    EXPECT_EQ(read, c.error == nullptr) << c.what << ": " << error;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.what;
    } else {
      EXPECT_EQ(font.glyphs[0xDB][3], psf[4 + 0xDB * 16 + 3]) << c.what;
    }
  }

  raster::Font font{};
  std::string error;
  dir.MakeFolder("fonts", 0755);
  EXPECT_FALSE(raster::LoadPsf(dir.PathOf("fonts"), font, error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(raster::LoadPsf(dir.PathOf("none"), font, error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
