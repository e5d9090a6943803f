// kestravo-export's command line, on any words (the input cut at each NUL):
// it is taken whole, with something to write and a scale from 1 to 8, or
// refused with one complaint; a refusal without one is for no option at all.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "export/options.h"
#include "export/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"kestravo-export"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  exporter::Options options;
  std::string complaint;
  int argc = static_cast<int>(words.size());
  bool taken = exporter::ParseOptions(argc, argv.data(), options, complaint);
  bool something = !options.still.empty() || !options.sign_off.empty() || !options.animation.empty() ||
                   !options.ans.empty();
  if (taken && (!complaint.empty() || !something || options.scale < 1 || options.scale > exporter::MostScale ||
                (options.fade_in && options.animation.empty())))
    abort();
  if (!taken && complaint.empty() != (argc < 2)) abort();
  return 0;
}
