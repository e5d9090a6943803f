// What the program must show on the Linux console, taken from the simulated
// PC running the same program, for the QEMU test to hold screenshots
// against. Prints, as plain text:
//
//   screen advert|signoff       then "cursor hidden|shown COLUMN ROW" (0-based)
//                               and 25 rows of 80 cells, each three
//                               characters: ' ' for no ink, 'x' for ink,
//                               '#' for a full block; ink colour and ground
//                               colour as hex digits
//   colour N R G B              the sixteen text colours, 8 bits a component
//   step R G B                  DAC entry 2 at each step (every pause is
//                               one) of the fade and the first pass, 8 bits
//                               a component
#include <cstdio>

#include <string>

#include "pc/simulated/record.h"
#include "pc/terminal/render.h"

namespace {

void PrintScreen(const char* name, const vga::Machine& vga) {
  std::printf("screen %s\ncursor %s %d %d\n", name, pc::CursorHidden(vga.cursor_type) ? "hidden" : "shown",
              vga.cursor_column, vga.cursor_row);
  for (const auto& row : vga.cells) {
    for (const pc::Cell& cell : row) {
      bool blank = cell.ch == 0x00 || cell.ch == ' ' || cell.ch == 0xFF;
      std::printf("%c%X%X", blank ? ' ' : cell.ch == 0xDB ? '#' : 'x', cell.attr & 0x0F, (cell.attr >> 4) & 0x07);
    }
    std::printf("\n");
  }
}

}  // namespace

int main() {
  // A key during the first pass and one at the sign-off, as the test types
  // them; the screen at the first pause is the advertisement, which nothing
  // changes but DAC entry 2 until the cycle ends.
  sim::RecordOptions options;
  options.stop_key_ms = 500;
  options.last_key_ms = 9000;
  sim::Recording run;
  std::string error;
  if (!sim::Record(options, run, error) || run.steps.empty()) {
    std::fprintf(stderr, "console_screens: the simulated run: %s\n", error.c_str());
    return 1;
  }
  PrintScreen("advert", run.steps.front());
  PrintScreen("signoff", run.last);
  for (int colour = 0; colour < 16; ++colour) {
    term::Rgb8 c = pc::Scale6To8(pc::StandardColour(static_cast<uint8_t>(colour)));
    std::printf("colour %d %d %d %d\n", colour, c.red, c.green, c.blue);
  }
  for (const vga::Machine& step : run.steps) {
    term::Rgb8 c = term::Scale6To8(step.dac[2]);
    std::printf("step %d %d %d\n", c.red, c.green, c.blue);
  }
  return 0;
}
