// What kestravo-export spends its time on: recording the run, drawing and
// encoding the still, the animation (one pass, and with the fade in) and the
// ANSI art. Prints the best of five runs of each and the sizes written.
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>

#include "export/pictures.h"
#include "pc/raster/font.h"
#include "pc/simulated/record.h"

namespace {

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Best(const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    double start = Seconds();
    work();
    best = std::min(best, Seconds() - start);
  }
  return best;
}

}  // namespace

int main() {
  raster::Font font;
  std::string error;
  if (!raster::LoadPsf(raster::DefaultFontPath, font, error)) {
    fprintf(stderr, "export_bench: %s: %s\n", raster::DefaultFontPath, error.c_str());
    return 1;
  }
  sim::Recording recording;
  exporter::Bytes png, webp, webp_fade, ans;
  bool ok = true;
  double record_s = Best([&] { ok &= sim::RecordWholeRun(recording, error); });
  double still_s = Best([&] { ok &= exporter::EncodePng(exporter::Draw(recording.advert, font, 1), png, error); });
  double pass_s = Best([&] { ok &= exporter::EncodeAnimation(recording, false, font, 1, webp, error); });
  double fade_s = Best([&] { ok &= exporter::EncodeAnimation(recording, true, font, 1, webp_fade, error); });
  double ans_s = Best([&] { ok &= exporter::EncodeAns(recording.advert, exporter::AdvertSauce(), ans, error); });
  if (!ok) {
    fprintf(stderr, "export_bench: %s\n", error.c_str());
    return 1;
  }
  printf("| piece | steps | time, s | bytes |\n|---|---|---|---|\n");
  printf("| record the run | %zu | %.4f | |\n", recording.steps.size(), record_s);
  printf("| still, PNG | 1 | %.4f | %zu |\n", still_s, png.size());
  printf("| animation, one pass, WebP | %d | %.4f | %zu |\n", kestravo::PassSteps, pass_s, webp.size());
  printf("| animation with fade in, WebP | %d | %.4f | %zu |\n", kestravo::FadeInSteps + kestravo::PassSteps,
         fade_s, webp_fade.size());
  printf("| ANSI art with SAUCE | 1 | %.4f | %zu |\n", ans_s, ans.size());
  printf("| record, still, one pass and ANSI art together | | %.4f | |\n", record_s + still_s + pass_s + ans_s);
  return 0;
}
