// kestravo-export: the advertisement as pictures. Runs the program once on
// the simulated PC (pc/simulated/record.h) and writes what a VGA monitor
// would have shown, where the user points each output (export/files.h).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "export/files.h"
#include "export/pictures.h"
#include "pc/raster/font.h"
#include "pc/simulated/record.h"

namespace {

constexpr const char* Usage =
    "usage: kestravo-export [--still FILE.png] [--sign-off FILE.png] [--animation FILE.webp] [--fade-in]\n"
    "                       [--ans FILE.ans] [--font FILE.psf] [--scale N]\n"
    "A FILE of - is standard output, for one of them.\n";

constexpr int Failure = 1;
constexpr int UsageError = 2;

struct Options {
  std::string still, sign_off, animation, ans, font;
  bool fade_in = false;
  int scale = 1;
};

int Complain(int status, const std::string& what) {
  fprintf(stderr, "kestravo-export: %s\n", what.c_str());
  return status;
}

// Parses the command line into options; returns 0, or the exit status.
int Parse(int argc, char** argv, Options& options) {
  if (argc < 2) {
    fputs(Usage, stderr);
    return UsageError;
  }
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--fade-in") {
      options.fade_in = true;
      continue;
    }
    std::string* path = option == "--still"       ? &options.still
                        : option == "--sign-off"  ? &options.sign_off
                        : option == "--animation" ? &options.animation
                        : option == "--ans"       ? &options.ans
                        : option == "--font"      ? &options.font
                                                  : nullptr;
    if (!path && option != "--scale") return Complain(UsageError, "unknown option " + option + " (run it alone for usage)");
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return Complain(UsageError, option + " needs a value");
    std::string value = argv[++i];
    if (path) {
      *path = value;
      continue;
    }
    // Digits and nothing else: strtol would also take a sign and leading
    // blanks.
    bool digits = true;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    long scale = digits ? strtol(value.c_str(), nullptr, 10) : 0;
    if (scale < 1 || scale > exporter::MostScale)
      return Complain(UsageError, "--scale takes a whole number from 1 to " + std::to_string(exporter::MostScale) +
                                      ", not " + value);
    options.scale = static_cast<int>(scale);
  }
  if (options.still.empty() && options.sign_off.empty() && options.animation.empty() && options.ans.empty())
    return Complain(UsageError, "nothing to write: give --still, --sign-off, --animation or --ans");
  if (options.fade_in && options.animation.empty()) return Complain(UsageError, "--fade-in goes with --animation");
  // Two outputs into one file would leave only the last.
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
  Options options;
  if (int status = Parse(argc, argv, options)) return status;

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
  if (!exporter::WriteFiles(files, error)) return Complain(Failure, error);
  return 0;
}
