#include "export/options.h"

#include <stdlib.h>

#include "export/pictures.h"

namespace exporter {

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& complaint) {
  complaint.clear();
  if (argc < 2) return false;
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
    if (!path && option != "--scale") {
      complaint = "unknown option " + option + " (run it alone for usage)";
      return false;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      complaint = option + " needs a value";
      return false;
    }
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
    if (scale < 1 || scale > MostScale) {
      complaint = "--scale takes a whole number from 1 to " + std::to_string(MostScale) + ", not " + value;
      return false;
    }
    options.scale = static_cast<int>(scale);
  }
  if (options.still.empty() && options.sign_off.empty() && options.animation.empty() && options.ans.empty()) {
    complaint = "nothing to write: give --still, --sign-off, --animation or --ans";
    return false;
  }
  if (options.fade_in && options.animation.empty()) {
    complaint = "--fade-in goes with --animation";
    return false;
  }
  return true;
}

}  // namespace exporter
