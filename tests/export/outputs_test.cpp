// Where kestravo-export's outputs may go, held against what the kernel lets
// the shell's > do, and what is left when something comes in its way: a
// signal, a directory swapped for a link, a closed descriptor, a long name.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/raster/font.h"
#include "scratch.h"
#include "tests/support/files.h"

namespace {

using export_run::FifoReader;
using export_run::NamesIn;
using export_run::Result;
using export_run::Scratch;
using export_run::Slurp;

bool HaveDefaultFont() { return access(raster::DefaultFontPath, R_OK) == 0; }

// The ANSI art, which needs no font.
std::string Ans() {
  Scratch scratch;
  return scratch.Run({"--ans", "-"}).out;
}

// Names of the temporaries a run may make: a dot first.
std::set<std::string> Hidden(const std::string& dir) {
  std::set<std::string> hidden;
  for (const std::string& name : NamesIn(dir))
    if (name[0] == '.') hidden.insert(name);
  return hidden;
}

// Starts the program in the scratch folder with its output to /dev/null,
// the signal sig at its default whatever the runner made of it.
pid_t Start(const Scratch& scratch, int sig, const std::vector<std::string>& args,
            const std::function<void()>& in_child = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(scratch.dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit no_core = {0, 0};  // SIGQUIT and SIGXCPU would leave a core here
    setrlimit(RLIMIT_CORE, &no_core);
    if (in_child) in_child();
    std::vector<char*> argv{const_cast<char*>(KESTRAVO_EXPORT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KESTRAVO_EXPORT, argv.data());
    _exit(127);
  }
  return pid;
}

// Waits, by what the program did however long that takes, until a
// temporary is in dir or the program has ended; true for the temporary.
bool AwaitTemporary(pid_t pid, const std::string& dir, int& wstatus) {
  while (Hidden(dir).empty()) {
    if (waitpid(pid, &wstatus, WNOHANG) == pid) return false;
    std::this_thread::yield();
  }
  return true;
}

// A FIFO is opened once every temporary is made, and waits there for its
// reader. Every signal whose default action ends the program, come then
// (the user who gives up), or while the temporary is written (SIGXFSZ, from
// the limit on a file's size that ulimit -f sets): the program ends by
// that signal, as it would have, the temporary gone and the file it would
// replace as it was.
TEST(ExportOutputs, EverySignalThatEndsTheProgramLeavesNoTemporary) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  struct Case {
    int sig;
    bool by_limit;  // sent by the kernel at the file size limit, not by us
  } cases[] = {
      {SIGQUIT, false}, {SIGPIPE, false},   {SIGALRM, false}, {SIGXCPU, false}, {SIGVTALRM, false},
      {SIGPROF, false}, {SIGUSR1, false},   {SIGUSR2, false}, {SIGPOLL, false}, {SIGPWR, false},
      {SIGTERM, false}, {SIGINT, false},    {SIGHUP, false},  {SIGXFSZ, true},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    ASSERT_EQ(mkfifo(scratch.Path("pipe").c_str(), 0600), 0);
    scratch.Write("a.png", "old\n");
    int wstatus = 0;
    pid_t pid;
    if (c.by_limit) {
      pid = Start(scratch, c.sig, {"--still", "a.png"}, [] {
        struct rlimit small = {1024, 1024};  // a PNG of the screen is more
        setrlimit(RLIMIT_FSIZE, &small);
      });
      ASSERT_GT(pid, 0);
      waitpid(pid, &wstatus, 0);
    } else {
      pid = Start(scratch, c.sig, {"--still", "a.png", "--ans", "pipe"});
      ASSERT_GT(pid, 0);
      if (AwaitTemporary(pid, scratch.dir, wstatus)) {
        kill(pid, c.sig);
        waitpid(pid, &wstatus, 0);
      }
    }
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.sig)
        << strsignal(c.sig) << ": status " << wstatus;
    EXPECT_EQ(scratch.Files(), (std::set<std::string>{"pipe", "a.png"})) << strsignal(c.sig);
    EXPECT_EQ(Slurp(scratch.Path("a.png")), "old\n") << strsignal(c.sig);
  }
}

// The directory of an output renamed away, and a link to another put in
// its place, while the program waits for a FIFO's reader with the
// temporary made: the output goes where the directory went, beside its
// temporary, and nothing at all goes where the link points; a signal then
// removes the temporary where it is.
TEST(ExportOutputs, ADirectorySwappedForALinkMeanwhileChangesNothingOfWhereItGoes) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  const std::string ans = Ans();
  ASSERT_GT(ans.size(), 128u);
  struct Case {
    const char* what;
    int sig;  // sent once the directory is swapped; 0: the FIFO read instead
  } cases[] = {{"then the FIFO read", 0}, {"then SIGTERM", SIGTERM}, {"then SIGQUIT", SIGQUIT}};
  for (const Case& c : cases) {
    Scratch scratch;
    ASSERT_EQ(mkdir(scratch.Path("work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.Path("elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(scratch.Path("pipe").c_str(), 0600), 0);
    scratch.Write("work/a.ans", "old\n");
    std::optional<FifoReader> reader;
    pid_t pid = Start(scratch, c.sig ? c.sig : SIGTERM, {"--ans", "work/a.ans", "--still", "pipe"});
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    if (AwaitTemporary(pid, scratch.Path("work"), wstatus)) {
      EXPECT_EQ(rename(scratch.Path("work").c_str(), scratch.Path("work.old").c_str()), 0);
      EXPECT_EQ(symlink("elsewhere", scratch.Path("work").c_str()), 0);
      // The reader comes only now: with one there already, the program
      // would not wait for it.
      if (c.sig) kill(pid, c.sig);
      if (!c.sig) reader.emplace(scratch.Path("pipe"));
      waitpid(pid, &wstatus, 0);
    }
    if (reader) reader->Get();
    if (c.sig) {
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.sig) << c.what << ": status " << wstatus;
      EXPECT_EQ(NamesIn(scratch.Path("work.old")), std::set<std::string>{"a.ans"}) << c.what;
      EXPECT_EQ(Slurp(scratch.Path("work.old/a.ans")), "old\n") << c.what;
    } else {
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << c.what << ": status " << wstatus;
      EXPECT_EQ(NamesIn(scratch.Path("work.old")), std::set<std::string>{"a.ans"}) << c.what;
      EXPECT_EQ(Slurp(scratch.Path("work.old/a.ans")), ans) << c.what;
    }
    EXPECT_EQ(NamesIn(scratch.Path("elsewhere")), std::set<std::string>{}) << c.what;
  }
}

// A name as long as a file system takes (255 bytes) is written as the
// shell writes it, its temporary's name cut to fit; one longer is refused
// as the shell refuses it.
TEST(ExportOutputs, NamesUpTo255BytesAreWrittenAsTheShellWritesThem) {
  const std::string ans = Ans();
  Scratch scratch;
  for (size_t length : {size_t{100}, size_t{247}, size_t{248}, size_t{250}, size_t{254}, size_t{255}, size_t{256}}) {
    const std::string name = std::string(length - 4, 'n') + ".ans";
    for (bool exists : {false, true}) {
      if (exists && length <= 255) scratch.Write(name, "old\n");
      Result r = scratch.Run({"--ans", name});
      if (length <= 255) {
        EXPECT_EQ(r.status, 0) << length << " bytes: " << r.err;
        EXPECT_EQ(Slurp(scratch.Path(name)), ans) << length << " bytes";
        EXPECT_EQ(scratch.Files(), std::set<std::string>{name}) << length << " bytes";
      } else {
        EXPECT_EQ(r.status, 1) << length << " bytes";
        EXPECT_EQ(r.err, "kestravo-export: cannot write " + name + ": File name too long\n");
        EXPECT_EQ(scratch.Files(), std::set<std::string>{}) << length << " bytes";
      }
      unlink(scratch.Path(name).c_str());
    }
  }
}

// Started with a standard descriptor closed, no output takes its number:
// with standard output closed, "-" is refused as a closed descriptor is,
// before the FIFO named beside it is opened, and nothing reaches the FIFO.
TEST(ExportOutputs, AClosedStandardDescriptorIsTakenByNoOutput) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  const std::string ans = Ans();
  struct Case {
    const char* what;
    int closed;  // the descriptor closed at the start
    std::vector<std::string> args;
    int status;
    std::string err;   // what standard error holds
    bool fifo_gets;    // whether the FIFO gets the PNG
  } cases[] = {
      {"-, and a FIFO", 1, {"--ans", "-", "--still", "pipe"}, 1,
       "kestravo-export: cannot write standard output: Bad file descriptor\n", false},
      {"/dev/stdout, and a FIFO", 1, {"--still", "pipe", "--ans", "/dev/stdout"}, 1,
       "kestravo-export: cannot write /dev/stdout: Bad file descriptor\n", false},
      {"a FIFO and a file, with standard input closed", 0, {"--still", "pipe", "--ans", "a.ans"}, 0, "", true},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    ASSERT_EQ(mkfifo(scratch.Path("pipe").c_str(), 0600), 0);
    FifoReader reader(scratch.Path("pipe"));
    int closed = c.closed;
    Result r = scratch.Run(c.args, 0, O_TRUNC, [closed] { close(closed); });
    std::string got = reader.Get();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(got.substr(0, 8), c.fifo_gets ? "\x89PNG\r\n\x1a\n" : "") << c.what << ": " << got.size() << " bytes";
    EXPECT_EQ(got.find(ans), std::string::npos) << c.what << ": the ANSI art went into the FIFO";
    std::set<std::string> files{"pipe"};
    if (c.status == 0 && c.args.back() == "a.ans") files.insert("a.ans");
    EXPECT_EQ(scratch.Files(), files) << c.what;
  }
}

// A setting of the kernel's (fs.protected_symlinks and its kin), changed
// for a test and put back after; false where it cannot be changed here.
class KernelSetting {
 public:
  explicit KernelSetting(const std::string& name) : path_("/proc/sys/fs/" + name), was_(Slurp(path_)) {}
  ~KernelSetting() {
    if (changed_) std::ofstream(path_) << was_;
  }
  bool Set(int value) {
    changed_ = true;
    std::ofstream(path_) << value << "\n";
    return Slurp(path_) == std::to_string(value) + "\n";
  }

 private:
  std::string path_, was_;
  bool changed_ = false;
};

// What the kernel answers the shell's > (as uid, in dir): 0 where it may
// open the name for writing, else the errno. Without O_TRUNC, so that a
// file it reaches keeps its bytes; one it makes, the caller removes.
int ShellMayOpen(const std::string& dir, const std::string& path, uid_t uid) {
  pid_t pid = fork();
  if (pid == 0) {
    if ((uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) || chdir(dir.c_str()) != 0) _exit(255);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
    // A FIFO with no reader: the open itself was let through.
    _exit(fd >= 0 || errno == ENXIO ? 0 : errno);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 255;
}

// Root, or another user, exporting through what a user planted in a sticky
// directory (links to root's files, to a name in a folder only root may
// enter, to a device, to a file a process holds open through /proc; a file
// of its own, a FIFO of its own) gets what the shell's > gets from the
// kernel: refused with its error, under fs.protected_symlinks,
// protected_regular and protected_fifos as Debian sets them, and let
// through without them. A file of another user's it replaces becomes the
// writer's, with the mode of a new file, never with the other's bits (a
// 0666 of theirs made root's and writable by all).
TEST(ExportOutputsAsRoot, ThroughWhatAnotherUserPlantedItGoesOnlyWhereTheShellMay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: to run as two other users and to set the kernel's protections";
  constexpr uid_t Nobody = 65534, Someone = 4321;  // Someone: a second user, of no name
  const std::string ans = Ans();
  mode_t mask = umask(0);
  umask(mask);
  struct Case {
    const char* what;
    uid_t as;
    std::string path;     // given to --ans, relative to the scratch folder
    std::string reached;  // the file that gets the ANSI art where the kernel lets it through; "" for none
    bool fifo;            // a FIFO: a reader is given it
    bool protected_;      // refused by the kernel's protections, when on
  } cases[] = {
      {"root, through nobody's link to root's file", 0, "shared/to-secret", "private/secret", false, true},
      {"root, through nobody's dangling link into root's folder", 0, "shared/to-new", "private/new", false, true},
      {"root, through nobody's link to a device", 0, "shared/to-null", "", false, true},
      {"root, through nobody's link to a file held open, in /proc", 0, "shared/to-held", "private/log", false, true},
      {"root, onto nobody's file of mode 666", 0, "shared/theirs", "shared/theirs", false, true},
      {"root, onto nobody's FIFO", 0, "shared/fifo", "", true, true},
      {"root, onto nobody's file of mode 666 in root's folder", 0, "theirs", "theirs", false, false},
      {"another user, through nobody's link to that user's own file", Someone, "shared/to-profile",
       "home/profile", false, true},
  };
  KernelSetting symlinks("protected_symlinks"), regular("protected_regular"), fifos("protected_fifos");
  for (int setting : {0, 1}) {
    bool set = symlinks.Set(setting) && regular.Set(setting) && fifos.Set(setting);
    if (!set && setting == 0) continue;  // run with what the machine has, once
    for (const Case& c : cases) {
      Scratch scratch;
      const std::string what = std::string(c.what) + ", protections " + (set ? std::to_string(setting) : "as found");
      chmod(scratch.dir.c_str(), 0755);
      if (!export_run::EveryoneReaches(scratch.dir))
        GTEST_SKIP() << "other users may not reach the temporary folder " << scratch.dir << " (set TMPDIR)";
      support::TempDir bin;
      scratch.program = export_run::CopyOfProgram(bin.Path());
      auto as = [&](const std::string& name, uid_t uid) { lchown(scratch.Path(name).c_str(), uid, uid); };
      mkdir(scratch.Path("private").c_str(), 0700);
      mkdir(scratch.Path("shared").c_str(), 0777);
      chmod(scratch.Path("shared").c_str(), 01777);
      mkdir(scratch.Path("home").c_str(), 0755);
      as("home", Someone);
      const std::map<std::string, std::pair<uid_t, mode_t>> files = {
          {"private/secret", {0, 0600}}, {"private/log", {0, 0600}}, {"shared/theirs", {Nobody, 0666}},
          {"theirs", {Nobody, 0666}}, {"home/profile", {Someone, 0644}}};
      for (const auto& [name, owner] : files) {
        scratch.Write(name, "old " + name + "\n");
        chmod(scratch.Path(name).c_str(), owner.second);
        as(name, owner.first);
      }
      int held = open(scratch.Path("private/log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(held, 0);
      const std::pair<const char*, std::string> links[] = {
          {"shared/to-secret", "../private/secret"}, {"shared/to-new", "../private/new"},
          {"shared/to-null", "/dev/null"}, {"shared/to-held", "/proc/" + std::to_string(getpid()) + "/fd/" +
                                                                  std::to_string(held)},
          {"shared/to-profile", "../home/profile"}};
      for (const auto& [name, to] : links) {
        ASSERT_EQ(symlink(to.c_str(), scratch.Path(name).c_str()), 0) << name;
        as(name, Nobody);
      }
      ASSERT_EQ(mkfifo(scratch.Path("shared/fifo").c_str(), 0666), 0);
      as("shared/fifo", Nobody);

      int kernel = ShellMayOpen(scratch.dir, c.path, c.as);
      if (set) {
        EXPECT_EQ(kernel, setting && c.protected_ ? EACCES : 0) << what << ": what the kernel answers the shell";
      }
      unlink(scratch.Path("private/new").c_str());  // made by the shell's open, where it was let
      std::optional<FifoReader> reader;
      if (c.fifo) reader.emplace(scratch.Path(c.path));
      Result r = scratch.Run({"--ans", c.path}, c.as);
      std::string fifo_got = reader ? reader->Get() : "";
      close(held);
      if (kernel != 0) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "kestravo-export: cannot write " + c.path + ": " + strerror(kernel) + "\n") << what;
        EXPECT_EQ(access(scratch.Path("private/new").c_str(), F_OK), -1) << what << ": a file made";
        EXPECT_EQ(fifo_got, "") << what;
      } else {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        if (!c.reached.empty()) {
          EXPECT_EQ(Slurp(scratch.Path(c.reached)), ans) << what;
        }
        if (c.fifo) {
          EXPECT_EQ(fifo_got, ans) << what;
        }
        struct stat st;
        if (c.reached == c.path && lstat(scratch.Path(c.path).c_str(), &st) == 0) {
          EXPECT_EQ(st.st_uid, c.as) << what << ": replaced, the file is the writer's";
          EXPECT_EQ(support::ModeString(st.st_mode & 07777), support::ModeString(0666 & ~mask))
              << what << ": the mode of a new file, not the other user's";
        }
      }
      for (const auto& [name, owner] : files) {
        if (kernel != 0 || name != c.reached) {
          EXPECT_EQ(Slurp(scratch.Path(name)), "old " + name + "\n") << what;
        }
      }
      for (const auto& [name, to] : links) EXPECT_EQ(export_run::LinkOf(scratch.Path(name)), to) << what;
      for (const char* dir : {"", "private", "shared", "home"})
        EXPECT_EQ(Hidden(scratch.Path(dir)), std::set<std::string>{}) << what << ": a temporary left in " << dir;
    }
  }
}

}  // namespace
