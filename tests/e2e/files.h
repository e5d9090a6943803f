// A fresh working directory for each run, and the file the program marks.
#ifndef KESTRAVO_TESTS_E2E_FILES_H
#define KESTRAVO_TESTS_E2E_FILES_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace e2e {

class TempDir {
 public:
  TempDir();   // under $TMPDIR, or /tmp
  ~TempDir();  // removes it with all it holds
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  // A regular file with exactly this mode (the umask left out of it).
  void MakeFile(const std::string& name, mode_t mode, const std::string& content = "") const;
  // The permission bits (with set-user-ID, set-group-ID and sticky) of the
  // entry itself, not of what a symbolic link points at; nothing when there
  // is no such entry.
  std::optional<mode_t> ModeOf(const std::string& name) const;

 private:
  std::string path_;
};

// "0644" and the like, for messages.
std::string ModeString(std::optional<mode_t> mode);

}  // namespace e2e

#endif
