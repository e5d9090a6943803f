// The pictures the page must show, drawn with the shared rasteriser: the
// picture recorder's screen at a given step and its sign-off, the last
// screen of a run ended by a second key, and the last screen of a run on
// the simulated PC ended by a break; the last two with and without the
// cursor (the page shows one or the other, by the blink's phase).
//
//   kestravo-expected-frames FONT OUTDIR STEP...
//
// writes OUTDIR/step-STEP.rgb, signoff.rgb, signoff-cursor.rgb, break.rgb,
// break-cursor.rgb (720 x 400 RGB, rows top to bottom), signoff.cells (the
// sign-off screen's 25 rows of 80 cells, character and attribute, with
// the cursor's column, row and type after them, for a test that draws it
// from the font file itself) and facts.json (the pauses and the exit
// status of the two runs).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pc/raster/font.h"
#include "pc/simulated/record.h"

namespace {

raster::Font font;
std::string out;

void Write(const std::string& name, const vga::Machine& vga, bool draw_cursor) {
  std::vector<pc::Rgb8> pixels(raster::Width * raster::Height);
  raster::DrawScreen(vga, font, draw_cursor, pixels.data());
  FILE* file = fopen((out + "/" + name).c_str(), "wb");
  if (!file || fwrite(pixels.data(), sizeof pixels[0], pixels.size(), file) != pixels.size() || fclose(file)) {
    perror(name.c_str());
    exit(1);
  }
}

struct Ending {
  size_t pauses;
  int status;
};

// A run's last screen, with and without its cursor.
void WriteLast(const std::string& name, const vga::Machine& vga) {
  Write(name + ".rgb", vga, false);
  Write(name + "-cursor.rgb", vga, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FONT OUTDIR STEP...\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!raster::LoadPsf(argv[1], font, error)) {
    fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  out = argv[2];

  // The recorder's run: a key at once, so the cycle stops at the end of
  // its first pass, and another once the sign-off shows.
  sim::Recording recording;
  if (!sim::RecordWholeRun(recording, error)) {
    fprintf(stderr, "the recorder's run: %s\n", error.c_str());
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    size_t step = strtoul(argv[i], nullptr, 10);
    if (step >= recording.steps.size()) {
      fprintf(stderr, "no step %zu: the recorder keeps %zu\n", step, recording.steps.size());
      return 1;
    }
    Write("step-" + std::to_string(step) + ".rgb", recording.steps[step], false);
  }
  WriteLast("signoff", recording.last);
  {
    const vga::Machine& vga = recording.last;
    std::vector<uint8_t> cells;
    for (int row = 0; row < pc::Rows; ++row)
      for (int column = 0; column < pc::Columns; ++column) {
        cells.push_back(vga.cells[row][column].ch);
        cells.push_back(vga.cells[row][column].attr);
      }
    cells.push_back(static_cast<uint8_t>(vga.cursor_column));
    cells.push_back(static_cast<uint8_t>(vga.cursor_row));
    cells.push_back(static_cast<uint8_t>(vga.cursor_type >> 8));
    cells.push_back(static_cast<uint8_t>(vga.cursor_type & 0xFF));
    FILE* file = fopen((out + "/signoff.cells").c_str(), "wb");
    if (!file || fwrite(cells.data(), 1, cells.size(), file) != cells.size() || fclose(file)) {
      perror("signoff.cells");
      return 1;
    }
  }
  Ending signoff{recording.steps.size(), 0};  // the recorder takes only a run that ends with 0

  // A break early in the first pass (step 100), and no key.
  sim::RecordOptions break_options;
  break_options.stop_key_ms = sim::Never;
  break_options.last_key_ms = sim::Never;
  break_options.break_ms = 1500;
  sim::Recording broken_run;
  if (!sim::Record(break_options, broken_run, error)) {
    fprintf(stderr, "the run with a break: %s\n", error.c_str());
    return 1;
  }
  WriteLast("break", broken_run.last);
  Ending broken{broken_run.steps.size(), broken_run.exit_code};

  FILE* facts = fopen((out + "/facts.json").c_str(), "w");
  if (!facts) {
    perror("facts.json");
    return 1;
  }
  fprintf(facts, "{\"signoff\": {\"pauses\": %zu, \"status\": %d}, \"break\": {\"pauses\": %zu, \"status\": %d}}\n",
          signoff.pauses, signoff.status, broken.pauses, broken.status);
  return fclose(facts) == 0 ? 0 : 1;
}
