#include "export/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {

namespace {

// How many links a path may pass through, as the kernel counts for one
// lookup.
constexpr int MostLinks = 40;

enum class Way {
  Replace,  // a temporary beside the place, renamed over it
  Direct,   // opened and written as it is
  StandardOutput,
};

struct Target {
  const OutputFile* file = nullptr;
  Way way = Way::Replace;
  std::string place;       // Replace: the name the links end at
  bool exists = false;     // Replace: there is a file of that name
  struct stat st {};       // of it, when it exists
  std::string temporary;   // Replace: made, not yet renamed
  int fd = -1;             // Direct: open
  bool append = false;     // Direct: a file its holder opened for appending
  bool written = false;    // placed, or its bytes sent
};

std::string Shown(const std::string& path) { return path == StandardOutputName ? "standard output" : path; }

// The directory part of a path with its last slash ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) { return path.substr(DirectoryOf(path).size()); }

// Whether a directory is in /proc, where a link (what /dev/stdout and
// /dev/fd/N come to) stands for a file already open: what it reads is a
// description of that file ("pipe:[1234]"), not a name to put a file
// beside.
bool InProc(const std::string& directory) {
  char* real = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
  bool in_proc = real && (strcmp(real, "/proc") == 0 || strncmp(real, "/proc/", 6) == 0);
  free(real);
  return in_proc;
}

// Follows the symbolic links path is, each relative one read against the
// directory that holds it, to the name a write would end at. A link in
// /proc is not followed: through_proc says that place is one.
bool FollowLinks(const std::string& path, std::string& place, bool& through_proc, int& errnum) {
  place = path;
  through_proc = false;
  for (int links = 0; links <= MostLinks; ++links) {
    struct stat st;
    if (lstat(place.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (InProc(DirectoryOf(place))) {
      through_proc = true;
      return true;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(place.c_str(), link, sizeof link);
    if (n < 0 || static_cast<size_t>(n) >= sizeof link) {
      errnum = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string to(link, static_cast<size_t>(n));
    place = to[0] == '/' ? to : DirectoryOf(place) + to;
  }
  errnum = ELOOP;
  return false;
}

// The file's inode flags that forbid replacing it: immutable, or append
// only. Unknown (a file system without them, a file we cannot open) counts
// as neither.
bool Unreplaceable(const std::string& place) {
  int fd = open(place.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool fixed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return fixed;
}

// In a directory with the sticky bit (as /tmp), only the owner of a file,
// the owner of the directory, or a privileged user, may rename over it.
bool StickyForbids(const std::string& place, const struct stat& st) {
  std::string directory = DirectoryOf(place);
  struct stat dir;
  if (stat(directory.empty() ? "." : directory.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
  uid_t me = geteuid();
  return me != 0 && st.st_uid != me && dir.st_uid != me;
}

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
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether place, a link in /proc/PID/fd, is a descriptor its process
// opened for appending (as the shell's >> does), by the flags that
// /proc/PID/fdinfo tells.
bool OpenForAppending(const std::string& place) {
  char* real = realpath(DirectoryOf(place).c_str(), nullptr);
  std::string directory = real ? real : "";
  free(real);
  const std::string fd = BaseOf(place);
  if (directory.size() < 4 || directory.compare(directory.size() - 3, 3, "/fd") != 0 || fd.empty() ||
      fd.find_first_not_of("0123456789") != std::string::npos)
    return false;
  FILE* info = fopen((directory.substr(0, directory.size() - 2) + "fdinfo/" + fd).c_str(), "re");
  if (!info) return false;
  unsigned long flags = 0;
  bool found = false;
  char line[256];
  while (!found && fgets(line, sizeof line, info)) found = sscanf(line, "flags: %lo", &flags) == 1;
  fclose(info);
  return found && (flags & O_APPEND) != 0;
}

// Looks at what the path names and how to write it; a failure here is
// before anything was written.
bool Plan(Target& target, int& errnum) {
  const std::string& path = target.file->path;
  if (path == StandardOutputName) {
    target.way = Way::StandardOutput;
    return true;
  }
  bool through_proc = false;
  if (!FollowLinks(path, target.place, through_proc, errnum)) return false;
  struct stat st;
  if (stat(target.place.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      errnum = errno;
      return false;
    }
    if (through_proc) {  // a descriptor that is not open
      errnum = ENOENT;
      return false;
    }
    return true;  // a new file
  }
  if (S_ISDIR(st.st_mode)) {
    errnum = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode) || through_proc) {
    target.way = Way::Direct;
    if (faccessat(AT_FDCWD, target.place.c_str(), W_OK, AT_EACCESS) != 0) {
      errnum = errno;
      return false;
    }
    target.append = through_proc && S_ISREG(st.st_mode) && OpenForAppending(target.place);
    return true;
  }
  target.exists = true;
  target.st = st;
  if (Unreplaceable(target.place) || StickyForbids(target.place, st)) {
    errnum = EPERM;
    return false;
  }
  return true;
}

// The temporaries made and not yet placed, so that a signal that ends the
// program meanwhile (as while it waits for a FIFO's reader, or for a slow
// one) removes them on its way out. There are four outputs at most.
constexpr int MostTemporaries = 8;
const char* made[MostTemporaries];
volatile sig_atomic_t made_count = 0;

void RemoveTemporariesAndEnd(int sig) {
  for (sig_atomic_t i = 0; i < made_count; ++i) unlink(made[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The signals that end the program, handled from the first temporary on
// (one the caller had ignored stays ignored).
void HandleEndings() {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction was;
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) signal(sig, RemoveTemporariesAndEnd);
  }
}

// Makes a temporary from the pattern in name and holds it, with those
// signals held off until it is held.
int MakeTemporary(std::string& name) {
  sigset_t endings, was;
  sigemptyset(&endings);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&endings, sig);
  sigprocmask(SIG_BLOCK, &endings, &was);
  int fd = mkostemp(&name[0], O_CLOEXEC);
  int errnum = errno;
  if (fd >= 0 && made_count < MostTemporaries) {
    made[made_count] = name.c_str();
    made_count = made_count + 1;
  }
  sigprocmask(SIG_SETMASK, &was, nullptr);
  errno = errnum;
  return fd;
}

// Writes the bytes under a temporary name beside the place, with the mode
// of the file it will replace, or of a new file.
bool WriteTemporary(Target& target, mode_t new_mode, int& errnum) {
  target.temporary = DirectoryOf(target.place) + "." + BaseOf(target.place) + ".XXXXXX";
  int fd = MakeTemporary(target.temporary);
  if (fd < 0) {
    errnum = errno;
    target.temporary.clear();
    return false;
  }
  // The permission bits of the file replaced; its set-ID and sticky bits
  // are left off, as a picture is no program.
  mode_t mode = target.exists ? (target.st.st_mode & 0777) : new_mode;
  bool written = fchmod(fd, mode) == 0 && WriteAll(fd, target.file->bytes) && fsync(fd) == 0;
  errnum = errno;
  if (close(fd) != 0 && written) {
    written = false;
    errnum = errno;
  }
  return written;
}

}  // namespace

bool SameOutput(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path) {
    auto of = [](const struct stat& st) {
      return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    };
    struct stat st;
    if (path == StandardOutputName) return fstat(STDOUT_FILENO, &st) == 0 ? of(st) : std::string("-");
    std::string place;
    bool through_proc = false;
    int errnum = 0;
    if (!FollowLinks(path, place, through_proc, errnum)) return "name " + path;
    if (stat(place.c_str(), &st) == 0) return of(st);
    std::string directory = DirectoryOf(place);
    char* real = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
    std::string name = "new " + (real ? std::string(real) : directory) + "/" + BaseOf(place);
    free(real);
    return name;
  };
  return identity(a) == identity(b);
}

bool WriteFiles(const std::vector<OutputFile>& files, std::string& error) {
  std::vector<Target> targets(files.size());
  for (size_t i = 0; i < files.size(); ++i) targets[i].file = &files[i];

  auto clean_up = [&] {
    for (Target& target : targets) {
      if (!target.temporary.empty()) unlink(target.temporary.c_str());
      if (target.fd >= 0) close(target.fd);
    }
    made_count = 0;
  };
  auto fail = [&](const Target& failed, int errnum) {
    clean_up();
    error = "cannot write " + Shown(failed.file->path) + ": " + strerror(errnum);
    std::string written;
    for (const Target& target : targets)
      if (target.written) written += (written.empty() ? "" : ", ") + Shown(target.file->path);
    if (!written.empty()) error += " (written already: " + written + ")";
    return false;
  };

  // Every check first: what each path is, that each can be opened or
  // replaced, and the bytes in their temporaries.
  int errnum = 0;
  for (Target& target : targets)
    if (!Plan(target, errnum)) return fail(target, errnum);
  mode_t new_mode = NewFileMode();
  HandleEndings();
  for (Target& target : targets)
    if (target.way == Way::Replace && !WriteTemporary(target, new_mode, errnum)) return fail(target, errnum);
  // Only then the direct outputs, none emptied until all are open: a FIFO
  // waits here for its reader, and gets its end only from what is written.
  for (Target& target : targets) {
    if (target.way != Way::Direct) continue;
    target.fd = open(target.place.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (target.append ? O_APPEND : 0));
    if (target.fd < 0) return fail(target, errno);
  }
  // A regular file reached through /proc is a file the caller holds open:
  // written from its start as cp(1) would, unless it was opened for
  // appending, where the bytes go after what it has.
  for (Target& target : targets) {
    struct stat st;
    if (target.way == Way::Direct && !target.append && fstat(target.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ftruncate(target.fd, 0) != 0)
      return fail(target, errno);
  }

  // Then the outputs that cannot be taken back, and the renames. A reader
  // that goes away makes a write fail with EPIPE rather than end the
  // program, so that the temporaries are still removed.
  signal(SIGPIPE, SIG_IGN);
  for (Target& target : targets) {
    if (target.way == Way::Replace) continue;
    int fd = target.way == Way::StandardOutput ? STDOUT_FILENO : target.fd;
    if (!WriteAll(fd, target.file->bytes)) return fail(target, errno);
    target.written = true;
  }
  for (Target& target : targets) {
    if (target.way == Way::Direct && close(target.fd) != 0) {
      target.fd = -1;
      return fail(target, errno);
    }
    target.fd = -1;
  }
  // A signal among the renames removes the names not yet renamed (one
  // renamed is gone from its temporary name already).
  for (Target& target : targets) {
    if (target.way != Way::Replace) continue;
    if (rename(target.temporary.c_str(), target.place.c_str()) != 0) return fail(target, errno);
    target.written = true;
  }
  made_count = 0;
  for (Target& target : targets) target.temporary.clear();
  return true;
}

}  // namespace exporter
