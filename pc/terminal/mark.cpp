#include "pc/terminal/mark.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/machine.h"

namespace term {

namespace {

using pc::DosAccessDenied;
using pc::DosFileNotFound;

uint16_t DosError(int error) { return error == ENOENT || error == ENOTDIR ? DosFileNotFound : DosAccessDenied; }

// The change goes through a descriptor of the file that was checked, so a
// file swapped in under the same name between the check and the change is
// not touched. O_PATH opens nothing (no device is woken, no read permission
// is needed), but fchmod does not take it; the /proc link does, and where
// /proc is missing, a plain descriptor, checked to be the same file.
int ChangeMode(const char* name, int path_fd, const struct stat& st, mode_t mode) {
  char link[40];
  snprintf(link, sizeof link, "/proc/self/fd/%d", path_fd);
  if (chmod(link, mode) == 0) return 0;
  if (errno != ENOENT) return errno;
  int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat again;
  int result = 0;
  if (fstat(fd, &again) != 0)
    result = errno;
  else if (again.st_dev != st.st_dev || again.st_ino != st.st_ino)
    result = EACCES;
  else if (fchmod(fd, mode) != 0)
    result = errno;
  close(fd);
  return result;
}

}  // namespace

uint16_t SetDosAttributes(const char* name, uint16_t attributes) {
  int fd = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return DosError(errno);
  struct stat st;
  uint16_t result = 0;
  if (fstat(fd, &st) != 0) {
    result = DosError(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = S_ISLNK(st.st_mode) ? DosFileNotFound : DosAccessDenied;
  } else if (attributes & pc::DosReadOnly) {
    mode_t mode = st.st_mode & (S_IRUSR | S_IXUSR | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
    if (mode != (st.st_mode & 07777)) {
      int error = ChangeMode(name, fd, st, mode);
      if (error != 0) result = DosError(error);
    }
  }
  close(fd);
  return result;
}

}  // namespace term
