// Writing files whole or not at all: each under a temporary name beside
// it, renamed only when every one of them is complete.
#ifndef KESTRAVO_EXPORT_FILES_H
#define KESTRAVO_EXPORT_FILES_H

#include <string>
#include <vector>

#include "export/pictures.h"

namespace exporter {

struct OutputFile {
  std::string path;
  Bytes bytes;
};

// Writes them all, or, when one cannot be written, none: no temporary file
// is left behind, and error names the path and the reason. (Should a rename
// fail after all were written, which the checks before make unlikely, the
// files renamed before it stay, each of them whole.)
bool WriteFiles(const std::vector<OutputFile>& files, std::string& error);

}  // namespace exporter

#endif
