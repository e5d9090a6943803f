// What kestravo-export writes, each kind into bytes in memory: the screen as
// a PNG, the cycle as an animated WebP, the advertisement as ANSI art with a
// SAUCE record. Nothing here touches a file; outputs.h writes them.
#ifndef KESTRAVO_EXPORT_PICTURES_H
#define KESTRAVO_EXPORT_PICTURES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pc/colour.h"
#include "pc/raster/raster.h"
#include "pc/simulated/record.h"

namespace exporter {

using Bytes = std::vector<uint8_t>;

// Pixels, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<pc::Rgb8> pixels;
  pc::Rgb8 At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest --scale: 8 times 720 x 400 is still well inside what a WebP
// canvas may be (16383 a side).
constexpr int MostScale = 8;

// The screen as a VGA monitor shows it, without the cursor, each pixel a
// square block of scale x scale.
Image Draw(const vga::Machine& screen, const raster::Font& font, int scale);

bool EncodePng(const Image& image, Bytes& png, std::string& error);

// The banner cycle, one step of 15 ms a screen: one pass (ramps 1 to 6), or
// with fade_in the fade from black first; lossless, looping for ever.
bool EncodeAnimation(const sim::Recording& recording, bool fade_in, const raster::Font& font, int scale,
                     Bytes& webp, std::string& error);

// The SAUCE record that ends an ANSI art file, with what viewers take from
// it: the text fields padded with spaces, the font name with NULs.
struct Sauce {
  std::string title;   // 35 characters at most
  std::string author;  // 20
  std::string group;   // 20
  std::string date;    // CCYYMMDD
  uint16_t columns = 80;  // the lines are the rows EncodeAns writes
  uint8_t flags = 0;
  std::string font;    // 22
};

// SAUCE's letter-spacing and aspect-ratio bits: 9-pixel cells as the VGA's
// text mode draws them, and the 4:3 monitor's stretch of those pixels.
constexpr uint8_t SauceNinePixelSpacing = 0x04;
constexpr uint8_t SauceLegacyAspect = 0x08;

// The SAUCE of the advertisement, dated as the release is.
Sauce AdvertSauce();

// The screen as ANSI art: CP437 bytes coloured with the SGR sequences of
// ANSI.SYS (30-37, 40-47, bold for the bright foregrounds), the rows from
// the first to the last that shows something, each without its trailing
// blanks and ended with CR LF, then 1Ah and the SAUCE record, whose height
// is the rows written. So the file fits the 80 x 25 screen it shows: the
// cursor ends below the picture and nothing scrolls. False when a row
// reaches column 80, where viewers wrap, or row 25 shows something, where
// the line end would scroll.
bool EncodeAns(const vga::Machine& screen, const Sauce& sauce, Bytes& ans, std::string& error);

constexpr size_t SauceBytes = 128;

}  // namespace exporter

#endif
