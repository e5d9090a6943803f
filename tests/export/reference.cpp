/*
 * Produces the expected screens by running the program on the simulated PC, and checks a decoded
 * image against such a screen. Advert draws one screen directly, while AtStep and SignOff each
 * record a fresh whole run and pick from it. CellsDiffer works out the pixels from the font bits
 * and the colours Shown gives, and returns an empty string when all match.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "pc/raster/font.h"
#include "pc/simulated/record.h"
#include "pc/simulated/sim.h"
#include "run/run.h"
#include "screen/advert.h"
#include "tests/support/program.h"

namespace reference {

namespace {

void DrawOnClearedScreen() {
  support::StartOnClearedScreen();
  kestravo::DrawAdvert();
  pc::Exit(0);
}

sim::Recording WholeRun() {
  sim::RecordOptions options;
  // The fade in and the first pass take 448 steps of 15 ms, 6720 ms in all, so a key at 8000 ms
  // lets both finish.
  options.last_key_ms = 8000;
  sim::Recording run;
  std::string error;
  if (!sim::Record(options, run, error)) ADD_FAILURE() << error;
  return run;
}

}  // namespace

vga::Machine Advert() {
  sim::Reset();
  sim::Run(DrawOnClearedScreen);
  return sim::Vga();
}

vga::Machine AtStep(int step) {
  sim::Recording run = WholeRun();
  if (step < 0 || static_cast<size_t>(step) >= run.steps.size()) {
    ADD_FAILURE() << "the run has no step " << step;
    return vga::Machine{};
  }
  return run.steps[step];
}

vga::Machine SignOff() { return WholeRun().last; }

bool DefaultFont(raster::Font& font) {
  std::string error;
  return raster::LoadPsf(raster::DefaultFontPath, font, error);
}

pc::Rgb8 Shown(const vga::Machine& screen, uint8_t colour) {
  pc::Rgb6 dac = screen.dac[screen.palette[colour & 0x0F]];
  // Adding 31 rounds to the nearest: 42 gives 10741 / 63 = 170, or AAh, and 63 gives 255.
  auto widen = [](uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); };
  return pc::Rgb8{widen(dac.red), widen(dac.green), widen(dac.blue)};
}

std::string CellsDiffer(const decoded::Image& image, const vga::Machine& screen, const raster::Font& font,
                        int scale) {
  if (image.width != 720 * scale || image.height != 400 * scale)
    return "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height);
  std::string differ;
  int cells = 0;
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      pc::Cell cell = screen.cells[row][column];
      // Attribute 1Eh is colour 14 on colour 1; bit 7 is left out of the background.
      pc::Rgb8 fg = Shown(screen, cell.attr & 0x0F), bg = Shown(screen, (cell.attr >> 4) & 0x07);
      bool same = true;
      for (int y = 0; y < 16 * scale && same; ++y)
        for (int x = 0; x < 9 * scale && same; ++x) {
          uint8_t bits = font.glyphs[cell.ch][y / scale];
          int bit = x / scale;
          bool lit = bit < 8 ? (bits >> (7 - bit)) & 1 : (cell.ch >= 0xC0 && cell.ch <= 0xDF) && (bits & 1);
          same = image.At(column * 9 * scale + x, row * 16 * scale + y) == (lit ? fg : bg);
        }
      // Each differing cell is counted, but only the first five are named.
      if (!same && ++cells <= 5)
        differ += "cell " + std::to_string(column + 1) + "," + std::to_string(row + 1) + " (code " +
                  std::to_string(cell.ch) + ") ";
    }
  if (cells) differ += "differ: " + std::to_string(cells) + " cells in all";
  return differ;
}

}  // namespace reference
