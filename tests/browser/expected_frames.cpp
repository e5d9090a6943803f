// The pictures the page must show, made on the simulated PC with the
// shared rasteriser, as the picture recorder makes them: the screen at the
// start of a given pause (the step), and the last screen of a run ended by
// a second key and of one ended by a break, each with and without the
// cursor (the page shows one or the other, by the blink's phase).
//
//   kestravo-expected-frames FONT OUTDIR STEP...
//
// writes OUTDIR/step-STEP.rgb, signoff.rgb, signoff-cursor.rgb, break.rgb,
// break-cursor.rgb (720 x 400 RGB, rows top to bottom) and facts.json (the
// pauses and the exit status of the two runs).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pc/raster/font.h"
#include "pc/simulated/sim.h"
#include "run/run.h"

namespace {

raster::Font font;
std::string out;

void Write(const std::string& name, bool draw_cursor) {
  std::vector<pc::Rgb8> pixels(raster::Width * raster::Height);
  raster::DrawScreen(sim::Vga(), font, draw_cursor, pixels.data());
  FILE* file = fopen((out + "/" + name).c_str(), "wb");
  if (!file || fwrite(pixels.data(), sizeof pixels[0], pixels.size(), file) != pixels.size() || fclose(file)) {
    perror(name.c_str());
    exit(1);
  }
}

void RunProgram() { kestravo::Run(); }

struct Ending {
  size_t pauses;
  int status;
};

// A run to its end: its last screen, and what it came to.
Ending RunToTheEnd(const char* name) {
  int status = sim::Run(RunProgram);
  Write(std::string(name) + ".rgb", false);
  Write(std::string(name) + "-cursor.rgb", true);
  return Ending{sim::Pauses().size(), status};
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

  // The advertisement at the steps asked for: a run with a key long after.
  static std::vector<size_t> steps;
  for (int i = 3; i < argc; ++i) steps.push_back(strtoul(argv[i], nullptr, 10));
  sim::Reset();
  sim::KeyAt(60000);
  sim::KeyAt(70000);
  sim::OnPause([] {
    size_t step = sim::Pauses().size();
    for (size_t wanted : steps)
      if (wanted == step) Write("step-" + std::to_string(step) + ".rgb", false);
  });
  sim::Run(RunProgram);

  // A key during the first pass (step 200), another once the sign-off
  // shows; a break early in the first pass (step 100).
  sim::Reset();
  sim::KeyAt(3000);
  sim::KeyAt(9000);
  Ending signoff = RunToTheEnd("signoff");
  sim::Reset();
  sim::BreakAt(1500);
  Ending broken = RunToTheEnd("break");

  FILE* facts = fopen((out + "/facts.json").c_str(), "w");
  if (!facts) {
    perror("facts.json");
    return 1;
  }
  fprintf(facts, "{\"signoff\": {\"pauses\": %zu, \"status\": %d}, \"break\": {\"pauses\": %zu, \"status\": %d}}\n",
          signoff.pauses, signoff.status, broken.pauses, broken.status);
  return fclose(facts) == 0 ? 0 : 1;
}
