// kestravo-export's command line, read into options without touching a
// file or printing a word, so that anything may be thrown at it.
#ifndef KESTRAVO_EXPORT_OPTIONS_H
#define KESTRAVO_EXPORT_OPTIONS_H

#include <string>

namespace exporter {

constexpr const char* Usage =
    "usage: kestravo-export [--still FILE.png] [--sign-off FILE.png] [--animation FILE.webp] [--fade-in]\n"
    "                       [--ans FILE.ans] [--font FILE.psf] [--scale N]\n"
    "A FILE of - is standard output, for one of them.\n";

struct Options {
  std::string still, sign_off, animation, ans, font;
  bool fade_in = false;
  int scale = 1;
};

// Reads argv[1] on into options: true, or false with the one line that
// says what is wrong (empty where the usage is the answer, as for no
// option at all).
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& complaint);

}  // namespace exporter

#endif
