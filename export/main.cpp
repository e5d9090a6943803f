// kestravo-export: the advertisement as pictures. Runs the program once on
// the simulated PC (pc/simulated/record.h) and writes what a VGA monitor
// would have shown, where the user points each output (export/outputs.h).
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "export/options.h"
#include "export/outputs.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "pc/simulated/record.h"

namespace {

constexpr int Failure = 1;
constexpr int UsageError = 2;

int Complain(int status, const std::string& what) {
  fprintf(stderr, "kestravo-export: %s\n", what.c_str());
  return status;
}

// Two outputs into one file would leave only the last.
int CheckOutputsApart(const exporter::Options& options) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--still", &options.still}, {"--sign-off", &options.sign_off}, {"--animation", &options.animation},
      {"--ans", &options.ans}};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) {
      const std::string &a = *outputs[i].second, &b = *outputs[j].second;
      if (!a.empty() && !b.empty() && exporter::SameOutput(a, b))
        return Complain(UsageError, std::string(outputs[i].first) + " and " + outputs[j].first + " both write to " +
                                        (b == exporter::StandardOutputName ? "standard output" : b));
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  exporter::KeepStandardDescriptorsOpen();
  exporter::Options options;
  std::string complaint;
  if (!exporter::ParseOptions(argc, argv, options, complaint)) {
    if (complaint.empty()) fputs(exporter::Usage, stderr);
    return complaint.empty() ? UsageError : Complain(UsageError, complaint);
  }
  if (int status = CheckOutputsApart(options)) return status;

  bool pictures = !options.still.empty() || !options.sign_off.empty() || !options.animation.empty();
  raster::Font font{};
  std::string error;
  if (pictures || !options.font.empty()) {
    std::string path = options.font.empty() ? raster::DefaultFontPath : options.font;
    if (!raster::LoadPsf(path, font, error)) {
      if (options.font.empty()) error += " (the default font comes with Debian's console-data)";
      return Complain(Failure, "font " + path + ": " + error);
    }
  }

  sim::Recording recording;
  if (!sim::RecordWholeRun(recording, error)) return Complain(Failure, "the recorded run: " + error);

  std::vector<exporter::OutputFile> files;
  auto still = [&](const std::string& path, const vga::Machine& screen) {
    if (path.empty()) return true;
    files.push_back(exporter::OutputFile{path, {}});
    return exporter::EncodePng(exporter::Draw(screen, font, options.scale), files.back().bytes, error);
  };
  bool encoded = still(options.still, recording.advert) && still(options.sign_off, recording.last);
  if (encoded && !options.animation.empty()) {
    files.push_back(exporter::OutputFile{options.animation, {}});
    encoded = exporter::EncodeAnimation(recording, options.fade_in, font, options.scale, files.back().bytes, error);
  }
  if (encoded && !options.ans.empty()) {
    files.push_back(exporter::OutputFile{options.ans, {}});
    encoded = exporter::EncodeAns(recording.advert, exporter::AdvertSauce(), files.back().bytes, error);
  }
  if (!encoded) return Complain(Failure, files.back().path + ": " + error);
  if (!exporter::WriteOutputs(files, error)) return Complain(Failure, error);
  return 0;
}
