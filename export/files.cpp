#include "export/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {

namespace {

// The permissions a new file gets from open(2): 0666 less the umask (read
// here and put back at once; the program has one thread).
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Fail(std::string& error, const std::string& path, int errnum) {
  error = "cannot write " + path + ": " + strerror(errnum);
  return false;
}

}  // namespace

bool WriteFiles(const std::vector<OutputFile>& files, std::string& error) {
  std::vector<std::string> temporaries;
  auto remove_temporaries = [&] {
    for (const std::string& name : temporaries) unlink(name.c_str());
  };
  // A directory of that name would refuse the rename only at the end.
  for (const OutputFile& file : files) {
    struct stat st;
    if (stat(file.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(error, file.path, EISDIR);
  }
  mode_t mode = NewFileMode();
  for (const OutputFile& file : files) {
    std::string name = file.path + ".XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
      int errnum = errno;
      remove_temporaries();
      return Fail(error, file.path, errnum);
    }
    temporaries.push_back(name);
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, file.bytes) && fsync(fd) == 0;
    int errnum = errno;
    if (close(fd) != 0 && written) {
      written = false;
      errnum = errno;
    }
    if (!written) {
      remove_temporaries();
      return Fail(error, file.path, errnum);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
      int errnum = errno;
      // The ones renamed already are complete files; the rest go.
      temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<long>(i));
      remove_temporaries();
      return Fail(error, files[i].path, errnum);
    }
  }
  return true;
}

}  // namespace exporter
