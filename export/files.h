// Writing the outputs where the user points them, whole or not at all:
// - a regular file, or a name not yet taken, is written under a temporary
//   name beside it and renamed over it once every output is complete; a
//   file replaced keeps its permission bits;
// - a symbolic link is written through: the file it points to (made, where
//   the link dangles) is the one replaced, and the link stays;
// - a FIFO or a device is written into directly, with no
//   temporary and no rename, and so is a name that a link into /proc
//   resolves (/dev/stdout and the like name an open file, not a place);
// - "-" is standard output.
#ifndef KESTRAVO_EXPORT_FILES_H
#define KESTRAVO_EXPORT_FILES_H

#include <string>
#include <vector>

#include "export/pictures.h"

namespace exporter {

// The name of standard output among the outputs.
constexpr const char* StandardOutputName = "-";

struct OutputFile {
  std::string path;
  Bytes bytes;
};

// Whether two paths name the same output: the same file or device once the
// links are followed, the same name in the same directory where there is
// no file yet, or both "-".
bool SameOutput(const std::string& a, const std::string& b);

// Writes them all. Everything that can be known beforehand (a directory in
// the way, a folder that takes no new file, an immutable file, another
// user's file in a sticky directory) is checked before the first output is
// placed, and such a failure leaves nothing behind. Should one fail after
// others were placed (a device that stops taking bytes, a rename refused
// at the last moment), error names the outputs already written. No
// temporary file is ever left behind; error names the path and the reason.
bool WriteFiles(const std::vector<OutputFile>& files, std::string& error);

}  // namespace exporter

#endif
