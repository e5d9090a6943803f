// Writing the outputs where the user points them, whole or not at all. The
// kernel follows every link, as it does for cp(1) and the shell's >, so its
// protections (fs.protected_symlinks, protected_regular, protected_fifos)
// apply and its refusal is the answer; each name is looked up once, in its
// directory held open, and everything after is done relative to that:
// - "-", /dev/stdout, /dev/stderr and /dev/fd/N are the descriptor the
//   caller handed over, written as it was opened (after what it holds, if
//   it was opened for appending);
// - a regular file, or a name not yet taken, is written under a temporary
//   name beside it and renamed over it once every output is complete;
// - a symbolic link that the kernel follows to a regular file: that file is
//   replaced the same way, beside it in its own directory, and the link
//   stays;
// - anything else (a FIFO, a device, a link that dangles, a link through
//   /proc to a file some process holds open) is opened as the shell's >
//   opens it and written in place.
#ifndef KESTRAVO_EXPORT_OUTPUTS_H
#define KESTRAVO_EXPORT_OUTPUTS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace exporter {

// The name of standard output among the outputs.
constexpr const char* StandardOutputName = "-";

struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Whether two paths name the same output: the same file or device once the
// kernel has followed the links, the same name in the same directory where
// there is no file yet, or the same descriptor.
bool SameOutput(const std::string& a, const std::string& b);

// Writes them all. Everything that can be known beforehand (a directory in
// the way, a folder that takes no new file, an immutable file, a link or a
// file the kernel's rules for sticky directories forbid) is checked before
// the first output is placed, and such a failure leaves nothing behind.
// Should one fail after others were placed (a device that stops taking
// bytes, a rename refused at the last moment), error names the outputs
// already written. No temporary is left behind, whatever signal ends the
// program meanwhile; error names the path and the reason.
bool WriteOutputs(const std::vector<OutputFile>& files, std::string& error);

// Descriptors 0, 1 and 2 open, as the outputs and the messages take them to
// be: one that is closed is opened on /dev/null the other way round (read
// for 1 and 2), so that no file opened later takes its number, and writing
// to it fails as writing to a closed one would.
void KeepStandardDescriptorsOpen();

}  // namespace exporter

#endif
