#include "export/outputs.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace exporter {

namespace {

enum class Way {
  Replace,     // a temporary beside the name, renamed over it
  InPlace,     // opened as the shell's > opens it, and written
  Descriptor,  // one the caller handed over
};

struct Target {
  const OutputFile* file = nullptr;
  Way way = Way::Replace;
  int directory = -1;     // Replace, InPlace: where name is, held open
  std::string name;       // Replace, InPlace: one component
  bool exists = false;    // Replace: there is a file of that name
  struct stat st {};      // of it, when it exists
  char temporary[NAME_MAX + 1] = "";  // Replace: made, not yet renamed
  int fd = -1;            // InPlace: open; Descriptor: the caller's
  bool written = false;   // placed, or its bytes sent
};

std::string Shown(const std::string& path) { return path == StandardOutputName ? "standard output" : path; }

bool Fail(int& errnum, int error) {
  errnum = error;
  return false;
}

// The descriptor a name stands for, or -1: these name a file the caller
// opened, not a place to put one.
int DescriptorOf(const std::string& path) {
  if (path == StandardOutputName || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string fd = "/dev/fd/";
  if (path.compare(0, fd.size(), fd) != 0 || path.size() == fd.size() || path.size() > fd.size() + 6 ||
      path.find_first_not_of("0123456789", fd.size()) != std::string::npos)
    return -1;
  return atoi(path.c_str() + fd.size());
}

int OpenAt2(int directory, const char* name, uint64_t flags, uint64_t resolve) {
  struct open_how how {};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, directory, name, &how, sizeof how));
}

// The directory of a path, held open for lookups (O_PATH asks no
// permission of it but search), and the last component; resolve as
// openat2(2) takes it, where that is asked.
int HoldDirectory(const std::string& path, std::string& name, uint64_t resolve = 0) {
  size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return resolve ? OpenAt2(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, resolve)
                 : open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A regular file, to be replaced by a rename in its directory: refused
// before anything is written where the rename would be, or where the
// shell's > would be.
bool CheckReplaceable(Target& target, const struct stat& st, int& errnum) {
  target.exists = true;
  target.st = st;
  // Immutable or append-only: no rename may replace it. Unknown (a file
  // system without the flags, a file we cannot open) counts as neither.
  int fd = openat(target.directory, target.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  int flags = 0;
  bool fixed = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
  if (fd >= 0) close(fd);
  if (fixed) return Fail(errnum, EPERM);
  // Another user's file in a sticky directory (/tmp): the kernel lets only
  // its owner, the directory's owner or root rename over it, and with
  // fs.protected_regular refuses even those the shell's open of it. Asked
  // of the kernel as the shell asks (O_CREAT on a file there creates
  // nothing, and without O_TRUNC it changes nothing).
  struct stat dir;
  uid_t me = geteuid();
  if (st.st_uid == me || fstat(target.directory, &dir) != 0 || !(dir.st_mode & S_ISVTX)) return true;
  if (me != 0 && dir.st_uid != me) return Fail(errnum, EPERM);
  fd = openat(target.directory, target.name.c_str(),
              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errnum, errno);
  close(fd);
  return true;
}

// Written in place: the kernel's own check of the name now, through every
// link, and its open once every temporary is made.
bool CheckInPlace(Target& target, int& errnum) {
  target.way = Way::InPlace;
  if (faccessat(target.directory, target.name.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return true;
  return Fail(errnum, errno);
}

// A symbolic link, followed by the kernel. Where it ends at a regular file
// the file is replaced in its own directory, found from the file the
// kernel opened and held without following any link, and only if the name
// there is still that file; otherwise it is written in place.
bool CheckLink(Target& target, int& errnum) {
  // Through /proc (ELOOP without magic links: a file some process holds
  // open, as /proc/PID/fd/N), dangling (ENOENT: made by the open, as the
  // shell's > makes it), or on a kernel without openat2 (before 5.6), it is
  // written in place, as cp(1) writes it.
  int fd = OpenAt2(target.directory, target.name.c_str(), O_PATH | O_CLOEXEC, RESOLVE_NO_MAGICLINKS);
  if (fd < 0) return errno == ELOOP || errno == ENOENT || errno == ENOSYS ? CheckInPlace(target, errnum)
                                                                          : Fail(errnum, errno);
  struct stat st, there;
  char self[32], place[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  bool found = fstat(fd, &st) == 0;
  ssize_t n = found && S_ISREG(st.st_mode) ? readlink(self, place, sizeof place - 1) : -1;
  close(fd);
  if (found && S_ISDIR(st.st_mode)) return Fail(errnum, EISDIR);
  if (n <= 0 || place[0] != '/') return CheckInPlace(target, errnum);
  place[n] = '\0';
  std::string name;
  int held = HoldDirectory(place, name, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  if (held < 0 || fstatat(held, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != st.st_dev ||
      there.st_ino != st.st_ino) {
    if (held >= 0) close(held);
    return CheckInPlace(target, errnum);
  }
  close(target.directory);
  target.directory = held;
  target.name = name;
  return CheckReplaceable(target, st, errnum);
}

// Looks at what the path names and how to write it; a failure here is
// before anything was written.
bool Plan(Target& target, int& errnum) {
  const std::string& path = target.file->path;
  target.fd = DescriptorOf(path);
  if (target.fd >= 0) {
    target.way = Way::Descriptor;
    int flags = fcntl(target.fd, F_GETFL);
    return (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) || Fail(errnum, EBADF);
  }
  target.directory = HoldDirectory(path, target.name);
  if (target.directory < 0) return Fail(errnum, errno);
  struct stat st;
  if (target.name.empty()) return Fail(errnum, EISDIR);
  if (fstatat(target.directory, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || Fail(errnum, errno);  // a new file
  if (S_ISDIR(st.st_mode)) return Fail(errnum, EISDIR);
  if (S_ISREG(st.st_mode)) return CheckReplaceable(target, st, errnum);
  if (S_ISLNK(st.st_mode)) return CheckLink(target, errnum);
  return CheckInPlace(target, errnum);
}

// The permissions a new file gets from open(2): 0666 less the umask (read
// here and put back at once; the program has one thread).
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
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

// The signals whose default action ends the program, as GNU sort lists
// them, and the two of the user's. From the first temporary on, each one
// removes the temporaries on its way out (one the caller had ignored stays
// ignored). A fault (SIGSEGV and the like) is the sanitizers' to report.
constexpr int Endings[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGPOLL, SIGPWR};

// The temporaries made and not yet placed, for the handler: the directory
// each is in, held open, and its name there, so that the handler removes
// them with one async-signal-safe unlinkat each, whatever became of the
// path meanwhile. There are four outputs at most.
constexpr int MostTemporaries = 8;
struct Made {
  int directory;
  const char* name;
};
Made made[MostTemporaries];
volatile sig_atomic_t made_count = 0;

void RemoveTemporariesAndEnd(int sig) {
  for (sig_atomic_t i = 0; i < made_count; ++i) unlinkat(made[i].directory, made[i].name, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

void HandleEndings() {
  for (int sig : Endings) {
    struct sigaction was;
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) signal(sig, RemoveTemporariesAndEnd);
  }
}

// Makes the target's temporary beside its name and holds it, with the
// endings held off until it is on the list. The name is the target's with
// a dot before and a random suffix after, its start cut where that would be
// longer than the directory's file system takes.
int MakeTemporary(Target& target) {
  long most = fpathconf(target.directory, _PC_NAME_MAX);
  if (most <= 0 || most > NAME_MAX) most = NAME_MAX;
  constexpr size_t Suffix = 7;  // ".XXXXXX"
  std::string stem = "." + target.name;
  if (stem.size() + Suffix > static_cast<size_t>(most)) stem.resize(static_cast<size_t>(most) - Suffix);
  sigset_t endings, was;
  sigemptyset(&endings);
  for (int sig : Endings) sigaddset(&endings, sig);
  sigprocmask(SIG_BLOCK, &endings, &was);
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[Suffix - 1] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random) break;
    std::string name = stem + ".";
    for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    memcpy(target.temporary, name.c_str(), name.size() + 1);
    fd = openat(target.directory, target.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  int errnum = errno;
  if (fd >= 0 && made_count < MostTemporaries) {
    made[made_count] = Made{target.directory, target.temporary};
    made_count = made_count + 1;
  } else if (fd < 0) {
    target.temporary[0] = '\0';
  }
  sigprocmask(SIG_SETMASK, &was, nullptr);
  errno = errnum;
  return fd;
}

// Writes the bytes under the temporary, with the permission bits of the
// file it will replace if that is the writer's own (its set-ID and sticky
// bits left off, a picture being no program), else those of a new file, as
// install(1) gives: another user's bits are theirs to choose, not ours to
// hand on (0666 would make the writer's file writable by all).
bool WriteTemporary(Target& target, mode_t new_mode, int& errnum) {
  int fd = MakeTemporary(target);
  if (fd < 0) return Fail(errnum, errno);
  mode_t mode = target.exists && target.st.st_uid == geteuid() ? (target.st.st_mode & 0777) : new_mode;
  bool written = fchmod(fd, mode) == 0 && WriteAll(fd, target.file->bytes) && fsync(fd) == 0;
  errnum = errno;
  if (close(fd) != 0 && written) {
    written = false;
    errnum = errno;
  }
  return written;
}

std::string Identity(const std::string& path) {
  auto of = [](const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); };
  struct stat st;
  int fd = DescriptorOf(path);
  if (fd >= 0) return fstat(fd, &st) == 0 ? "file " + of(st) : "descriptor " + std::to_string(fd);
  std::string name;
  int directory = HoldDirectory(path, name);
  if (directory < 0) return "name " + path;
  std::string identity = "name " + path;
  if (fstatat(directory, name.c_str(), &st, 0) == 0)
    identity = "file " + of(st);
  else if (fstat(directory, &st) == 0)
    identity = "new " + of(st) + "/" + name;
  close(directory);
  return identity;
}

}  // namespace

bool SameOutput(const std::string& a, const std::string& b) { return Identity(a) == Identity(b); }

bool WriteOutputs(const std::vector<OutputFile>& files, std::string& error) {
  std::vector<Target> targets(files.size());
  for (size_t i = 0; i < files.size(); ++i) targets[i].file = &files[i];

  auto clean_up = [&] {
    for (Target& target : targets) {
      if (target.temporary[0]) unlinkat(target.directory, target.temporary, 0);
      if (target.way == Way::InPlace && target.fd >= 0) close(target.fd);
    }
    made_count = 0;
    for (Target& target : targets)
      if (target.directory >= 0) close(target.directory);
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

  // Every check first: what each path is, that each can be replaced or
  // opened, and the bytes in their temporaries.
  int errnum = 0;
  for (Target& target : targets)
    if (!Plan(target, errnum)) return fail(target, errnum);
  mode_t new_mode = NewFileMode();
  HandleEndings();
  for (Target& target : targets)
    if (target.way == Way::Replace && !WriteTemporary(target, new_mode, errnum)) return fail(target, errnum);
  // Only then what is written in place, none emptied until all are open: a
  // FIFO waits here for its reader, and gets its end only from what is
  // written. O_CREAT as the shell's >, for the kernel's rules on it.
  for (Target& target : targets) {
    if (target.way != Way::InPlace) continue;
    target.fd = openat(target.directory, target.name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (target.fd < 0) return fail(target, errno);
  }
  // A regular file so reached (through /proc, or made through a dangling
  // link) is written from its start, as cp(1) would.
  for (Target& target : targets) {
    struct stat st;
    if (target.way == Way::InPlace && fstat(target.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ftruncate(target.fd, 0) != 0)
      return fail(target, errno);
  }

  // Then the outputs that cannot be taken back, and the renames. A reader
  // that goes away makes a write fail with EPIPE rather than end the
  // program, so that it is told and the temporaries are still removed.
  signal(SIGPIPE, SIG_IGN);
  for (Target& target : targets) {
    if (target.way == Way::Replace) continue;
    if (!WriteAll(target.fd, target.file->bytes)) return fail(target, errno);
    target.written = true;
  }
  for (Target& target : targets) {
    if (target.way != Way::InPlace) continue;
    int closed = close(target.fd);
    target.fd = -1;
    if (closed != 0) return fail(target, errno);
  }
  // A signal among the renames removes the names not yet renamed (one
  // renamed is gone from its temporary name already).
  for (Target& target : targets) {
    if (target.way != Way::Replace) continue;
    if (renameat(target.directory, target.temporary, target.directory, target.name.c_str()) != 0)
      return fail(target, errno);
    target.temporary[0] = '\0';
    target.written = true;
  }
  clean_up();
  return true;
}

void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

}  // namespace exporter
