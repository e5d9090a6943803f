// A fresh folder for each test, and files in it of exactly the modes a test
// names, whatever the umask of whoever runs the tests.
#ifndef KESTRAVO_TESTS_SUPPORT_FILES_H
#define KESTRAVO_TESTS_SUPPORT_FILES_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace support {

class TempDir {
 public:
  TempDir();   // under $TMPDIR, or /tmp
  ~TempDir();  // removes it with all it holds
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  // A regular file, a folder and a named pipe, each with exactly this mode
  // (the umask left out of it).
  void MakeFile(const std::string& name, mode_t mode, const std::string& content = "") const;
  void MakeFolder(const std::string& name, mode_t mode) const;
  void MakePipe(const std::string& name, mode_t mode) const;
  // The permission bits (with set-user-ID, set-group-ID and sticky) of the
  // entry itself, not of what a symbolic link points at; nothing when there
  // is no such entry.
  std::optional<mode_t> ModeOf(const std::string& name) const;

 private:
  std::string path_;
};

// "0644" and the like, for messages.
std::string ModeString(std::optional<mode_t> mode);

}  // namespace support

#endif
