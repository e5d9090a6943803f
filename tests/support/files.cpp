#include "tests/support/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace support {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + strerror(errno)); }

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestravo-test-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::MakeFile(const std::string& name, mode_t mode, const std::string& content) const {
  std::string path = PathOf(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("create " + path);
  bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  if (!written) Fail("write " + path);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod " + path);
}

void TempDir::MakeFolder(const std::string& name, mode_t mode) const {
  std::string path = PathOf(name);
  if (mkdir(path.c_str(), 0700) != 0) Fail("mkdir " + path);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod " + path);
}

void TempDir::MakePipe(const std::string& name, mode_t mode) const {
  std::string path = PathOf(name);
  if (mkfifo(path.c_str(), 0600) != 0) Fail("mkfifo " + path);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod " + path);
}

std::optional<mode_t> TempDir::ModeOf(const std::string& name) const {
  struct stat st;
  if (lstat(PathOf(name).c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

std::string ModeString(std::optional<mode_t> mode) {
  if (!mode) return "(no file)";
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(*mode));
  return text;
}

}  // namespace support
