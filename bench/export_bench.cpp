// What kestravo-export spends its time on: recording the run, drawing and
// encoding the still, the animation (one pass, and with the fade in) and the
// ANSI art. Prints the best of five runs of each and the sizes written; then
// the still and one pass at scales 1, 2 and 4, measured side by side (the
// three scales take turns, five rounds, best of each), with each one's time
// against scale 1's and the process's peak memory once it has first run.
#include <stdio.h>
#include <sys/resource.h>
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

long PeakKib() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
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

  constexpr int Scales[] = {1, 2, 4};
  constexpr int Rounds = 5;
  double best_still_s[3] = {1e9, 1e9, 1e9}, best_pass_s[3] = {1e9, 1e9, 1e9};
  long peak_kib[3] = {0, 0, 0};
  size_t pass_bytes[3] = {0, 0, 0};
  for (int round = 0; round < Rounds; ++round)
    for (int i = 0; i < 3; ++i) {
      double start = Seconds();
      ok &= exporter::EncodePng(exporter::Draw(recording.advert, font, Scales[i]), png, error);
      double middle = Seconds();
      ok &= exporter::EncodeAnimation(recording, false, font, Scales[i], webp, error);
      double end = Seconds();
      best_still_s[i] = std::min(best_still_s[i], middle - start);
      best_pass_s[i] = std::min(best_pass_s[i], end - middle);
      pass_bytes[i] = webp.size();
      if (round == 0) peak_kib[i] = PeakKib();
    }
  if (!ok) {
    fprintf(stderr, "export_bench: %s\n", error.c_str());
    return 1;
  }
  printf("\n| scale | pixels | still, s | one pass, s | pass against scale 1 | pass, bytes | peak memory, KiB |\n");
  printf("|---|---|---|---|---|---|---|\n");
  for (int i = 0; i < 3; ++i)
    printf("| %d | %d x %d | %.4f | %.4f | %.2f | %zu | %ld |\n", Scales[i], raster::Width * Scales[i],
           raster::Height * Scales[i], best_still_s[i], best_pass_s[i], best_pass_s[i] / best_pass_s[0],
           pass_bytes[i], peak_kib[i]);
  return 0;
}
