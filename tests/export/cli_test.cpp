// kestravo-export as a user runs it: what it writes, and how it refuses.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "decoded.h"
#include "scratch.h"
#include "pc/raster/font.h"

namespace {

using export_run::Result;
using export_run::Scratch;
using export_run::Slurp;

bool HaveDefaultFont() { return access(raster::DefaultFontPath, R_OK) == 0; }

TEST(ExportCommand, WritesTheStillTheAnimationAndTheAnsAndNothingElse) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  Scratch scratch;
  Result r = scratch.Run({"--still", "a.png", "--animation", "a.webp", "--ans", "a.ans", "--sign-off", "s.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(scratch.Files(), (std::set<std::string>{"a.png", "a.webp", "a.ans", "s.png"}));
  decoded::Image image;
  EXPECT_TRUE(decoded::Png(decoded::ReadFile(scratch.Path("a.png")), image));
  EXPECT_EQ(image.width, 720);
  EXPECT_TRUE(decoded::Png(decoded::ReadFile(scratch.Path("s.png")), image));
  decoded::Animation animation;
  EXPECT_TRUE(decoded::Webp(decoded::ReadFile(scratch.Path("a.webp")), animation));
  EXPECT_EQ(animation.TotalMs(), 5760);
  struct stat st;
  ASSERT_EQ(stat(scratch.Path("a.png").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "made as any new file is";

  r = scratch.Run({"--scale", "2", "--still", "b.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(decoded::Png(decoded::ReadFile(scratch.Path("b.png")), image));
  EXPECT_EQ(image.width, 1440);
  EXPECT_EQ(image.height, 800);
}

TEST(ExportCommand, EachFaultHasItsLineAndStatusAndLeavesNoFile) {
  Scratch scratch;
  scratch.Write("text.psf", "not a font at all, only words\n");
  std::string psf512(4, '\0');
  psf512[0] = 0x36, psf512[1] = 0x04, psf512[2] = 0x01, psf512[3] = 16;
  psf512 += std::string(512 * 16, '\x55');
  scratch.Write("wide.psf", psf512);
  mkdir(scratch.Path("adir").c_str(), 0755);
  const std::set<std::string> fixtures{"text.psf", "wide.psf", "adir"};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;  // the one line on standard error
    bool needs_default_font;
  } cases[] = {
      {{"--frobnicate"}, 2, "kestravo-export: unknown option --frobnicate (run it alone for usage)", false},
      {{"--still"}, 2, "kestravo-export: --still needs a value", false},
      {{"--scale", "0", "--still", "a.png"}, 2, "kestravo-export: --scale takes a whole number from 1 to 8, not 0",
       false},
      {{"--scale", "2x", "--still", "a.png"}, 2, "kestravo-export: --scale takes a whole number from 1 to 8, not 2x",
       false},
      {{"--scale", " 2", "--still", "a.png"}, 2, "kestravo-export: --scale takes a whole number from 1 to 8, not  2",
       false},
      {{"--scale", "+2", "--still", "a.png"}, 2, "kestravo-export: --scale takes a whole number from 1 to 8, not +2",
       false},
      {{"--scale", "9", "--still", "a.png"}, 2, "kestravo-export: --scale takes a whole number from 1 to 8, not 9",
       false},
      {{"--fade-in", "--still", "a.png"}, 2, "kestravo-export: --fade-in goes with --animation", false},
      {{"--font", "text.psf"}, 2, "kestravo-export: nothing to write: give --still, --sign-off, --animation or --ans",
       false},
      {{"--still", "a.png", "--font", "none.psf"}, 1, "kestravo-export: font none.psf: No such file or directory",
       false},
      {{"--still", "a.png", "--font", "text.psf"}, 1, "kestravo-export: font text.psf: not a PSF font", false},
      {{"--still", "a.png", "--font", "adir"}, 1, "kestravo-export: font adir: Is a directory", false},
      {{"--animation", "a.webp", "--font", "wide.psf"}, 1, "kestravo-export: font wide.psf: not a font of 256 glyphs",
       false},
      {{"--ans", "a.ans", "--font", "wide.psf"}, 1, "kestravo-export: font wide.psf: not a font of 256 glyphs",
       false},
      {{"--still", "missing/a.png"}, 1, "kestravo-export: cannot write missing/a.png: No such file or directory",
       true},
      {{"--ans", "missing/a.ans"}, 1, "kestravo-export: cannot write missing/a.ans: No such file or directory",
       false},
      {{"--still", "adir"}, 1, "kestravo-export: cannot write adir: Is a directory", true},
      // One file that cannot be written, and none of the others is.
      {{"--still", "a.png", "--ans", "a.ans", "--animation", "missing/a.webp"}, 1,
       "kestravo-export: cannot write missing/a.webp: No such file or directory", true},
  };
  int skipped = 0;
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    if (c.needs_default_font && !HaveDefaultFont()) {
      ++skipped;
      continue;
    }
    Result r = scratch.Run(c.args);
    EXPECT_EQ(r.status, c.status) << args;
    EXPECT_EQ(r.err, c.line + "\n") << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(scratch.Files(), fixtures) << args << ": a file was left behind";
  }

  Result usage = scratch.Run({});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.rfind("usage: kestravo-export [--still FILE.png]", 0), 0u) << usage.err;
  EXPECT_EQ(scratch.Files(), fixtures);
  if (skipped)
    GTEST_SKIP() << skipped << " cases need the default font " << raster::DefaultFontPath << " (Debian: console-data)";
}

using export_run::LinkOf;

mode_t TypeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// What each output does with what its path already names: a file is
// replaced and keeps its mode, a link is written through and stays, a FIFO
// or a device is written into and stays what it is, and "-" is standard
// output. The ANSI art needs no font, so every case can run anywhere.
TEST(ExportCommand, EachOutputGoesWhereItsPathPoints) {
  Scratch scratch;
  Result r = scratch.Run({"--ans", "made.ans"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ans = Slurp(scratch.Path("made.ans"));
  ASSERT_GT(ans.size(), 128u);
  unlink(scratch.Path("made.ans").c_str());

  mkdir(scratch.Path("art").c_str(), 0755);
  struct Case {
    const char* what;
    std::vector<std::string> make;  // "file NAME MODE", "link NAME TO", "hard NAME TO", "fifo NAME", "null NAME"
                                     // (made where we may; /dev/null instead)
    std::string path;                // given to --ans
    std::string written;             // the file that must hold the ANSI art; "" for none
    mode_t mode;                     // its mode afterwards
    std::string kept = "";           // a file that must still hold its old bytes
  } cases[] = {
      {"a new file", {}, "new.ans", "new.ans", 0},
      {"a file of mode 600", {"file own.ans 0600"}, "own.ans", "own.ans", 0600},
      {"a file of mode 444", {"file ro.ans 0444"}, "ro.ans", "ro.ans", 0444},
      {"a file of mode 640 in a folder", {"file art/a.ans 0640"}, "art/a.ans", "art/a.ans", 0640},
      {"a link to a file", {"file art/b.ans 0600", "link b.ans art/b.ans"}, "b.ans", "art/b.ans", 0600},
      {"a link in a folder, relative to it, to a link", {"file c.ans 0604", "link up.ans c.ans",
       "link art/c.ans ../up.ans"}, "art/c.ans", "c.ans", 0604},
      {"a link to a name not yet taken", {"link d.ans art/d.ans"}, "d.ans", "art/d.ans", 0},
      {"a file of two names (hard links), replaced under the one given", {"file art/e.ans 0640",
       "hard e.ans art/e.ans"}, "e.ans", "e.ans", 0640, "art/e.ans"},
      {"a FIFO", {"fifo pipe.ans"}, "pipe.ans", "", 0},
      {"a device (a null device of its own, or /dev/null)", {"null null.ans"}, "null.ans", "", 0},
  };
  mode_t mask = umask(0);
  umask(mask);
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> links;
    std::string path = c.path;
    for (const std::string& make : c.make) {
      std::string kind = make.substr(0, make.find(' ')), rest = make.substr(make.find(' ') + 1);
      std::string name = rest.substr(0, rest.find(' ')), arg = rest.substr(rest.find(' ') + 1);
      if (kind == "file") {
        scratch.Write(name, "an old picture\n");
        chmod(scratch.Path(name).c_str(), static_cast<mode_t>(std::stoi(arg, nullptr, 8)));
      } else if (kind == "link") {
        ASSERT_EQ(symlink(arg.c_str(), scratch.Path(name).c_str()), 0) << name;
        links.emplace_back(name, arg);
      } else if (kind == "hard") {
        ASSERT_EQ(link(scratch.Path(arg).c_str(), scratch.Path(name).c_str()), 0) << name;
      } else if (kind == "fifo") {
        ASSERT_EQ(mkfifo(scratch.Path(name).c_str(), 0600), 0);
      } else if (mknod(scratch.Path(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        path = "/dev/null";  // only root makes device nodes; any user may write this one
      }
    }
    const std::string full = path[0] == '/' ? path : scratch.Path(path);
    std::set<std::string> names = scratch.Files();
    if (!c.written.empty()) names.insert(c.written.substr(0, c.written.find('/')));
    std::optional<export_run::FifoReader> reader;
    if (TypeOf(full) == S_IFIFO) reader.emplace(full);
    Result result = scratch.Run({"--ans", path});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.what;
    if (reader) {
      EXPECT_EQ(reader->Get(), ans) << c.what << ": what the reader got";
    }
    if (!c.written.empty()) {
      EXPECT_EQ(TypeOf(scratch.Path(c.written)), mode_t{S_IFREG}) << c.what;
      EXPECT_EQ(Slurp(scratch.Path(c.written)), ans) << c.what;
      EXPECT_EQ(support::ModeString(scratch.temp.ModeOf(c.written)),
                support::ModeString(c.mode ? c.mode : 0666 & ~mask))
          << c.what;
    } else {
      EXPECT_EQ(TypeOf(full), c.make[0][0] == 'f' ? mode_t{S_IFIFO} : mode_t{S_IFCHR}) << c.what;
    }
    if (!c.kept.empty()) {
      EXPECT_EQ(Slurp(scratch.Path(c.kept)), "an old picture\n") << c.what;
    }
    for (const auto& link : links) EXPECT_EQ(LinkOf(scratch.Path(link.first)), link.second) << c.what;
    EXPECT_EQ(scratch.Files(), names) << c.what << ": a temporary left behind, or a file more";
    std::set<std::string> in_art;
    if (DIR* d = opendir(scratch.Path("art").c_str())) {
      while (dirent* e = readdir(d)) in_art.insert(e->d_name);
      closedir(d);
    }
    for (const std::string& name : in_art) {
      if (name != "." && name != "..") {
        EXPECT_NE(name[0], '.') << c.what << ": a temporary left in art/: " << name;
      }
    }
  }

  // "-": standard output, with nothing else written.
  std::set<std::string> names = scratch.Files();
  r = scratch.Run({"--ans", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ans);
  EXPECT_EQ(scratch.Files(), names);
}

// An output through /proc (/dev/stdout, /dev/fd/N) is a file the caller
// holds open: written after what it has when the caller opened it for
// appending (the shell's >>), from its start otherwise, as cp(1) would; and
// a run that fails on another output leaves it as it was.
TEST(ExportCommand, AnOpenFileThroughProcIsWrittenAsItsHolderOpenedIt) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  Scratch scratch;
  Result r = scratch.Run({"--ans", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ans = r.out, earlier = "an earlier line of the log\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int out_flags;  // standard output opened with these besides O_WRONLY
    int status;
    std::string holds;  // the file afterwards
  } cases[] = {
      {">>, and another output fails", {"--ans", "/dev/stdout", "--still", "missing/x.png"}, O_APPEND, 1, earlier},
      {"1<>, and another output fails", {"--ans", "/dev/fd/1", "--still", "missing/x.png"}, 0, 1, earlier},
      {">>", {"--ans", "/dev/stdout"}, O_APPEND, 0, earlier + ans},
      {">> through /dev/fd/1", {"--ans", "/dev/fd/1"}, O_APPEND, 0, earlier + ans},
      {"1<>", {"--ans", "/dev/stdout"}, 0, 0, ans},
  };
  for (const Case& c : cases) {
    scratch.Write(".out", earlier);
    r = scratch.Run(c.args, 0, c.out_flags);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out == c.holds) << c.what << ": it holds " << r.out.size() << " bytes, not " << c.holds.size()
                                  << (r.out.rfind(earlier, 0) == 0 ? ", the earlier line first" : ", the earlier line lost");
    EXPECT_EQ(scratch.Files(), std::set<std::string>{}) << c.what;
  }
}

TEST(ExportCommand, TwoOutputsIntoOneFileAreAUsageError) {
  Scratch scratch;
  scratch.Write("x", "old\n");
  symlink("x", scratch.Path("to-x").c_str());
  mkdir(scratch.Path("sub").c_str(), 0755);
  const std::set<std::string> fixtures = scratch.Files();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--still", "x", "--ans", "x"}, "--still and --ans both write to x"},
      {{"--still", "x", "--ans", "./x"}, "--still and --ans both write to ./x"},
      {{"--sign-off", "to-x", "--animation", "x"}, "--sign-off and --animation both write to x"},
      {{"--still", "new", "--ans", "sub/../new"}, "--still and --ans both write to sub/../new"},
      {{"--ans", "-", "--still", "-"}, "--still and --ans both write to standard output"},
  };
  for (const Case& c : cases) {
    Result r = scratch.Run(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, "kestravo-export: " + c.line + "\n");
    EXPECT_EQ(scratch.Files(), fixtures) << c.line;
    EXPECT_EQ(Slurp(scratch.Path("x")), "old\n") << c.line;
  }
}

// What only shows while writing (a device that is full) is told with the
// outputs written before it; no file is placed. Any user may write
// /dev/full.
TEST(ExportCommand, AFullDeviceIsToldWithTheOutputsWrittenBeforeIt) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  Scratch scratch;
  scratch.Write("c.ans", "old\n");
  Result r = scratch.Run({"--still", "-", "--animation", "b.webp", "--ans", "/dev/full", "--sign-off", "c.ans"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kestravo-export: cannot write /dev/full: No space left on device (written already: standard output)\n");
  EXPECT_EQ(r.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(TypeOf("/dev/full"), mode_t{S_IFCHR});
  EXPECT_EQ(scratch.Files(), (std::set<std::string>{"c.ans"}));
  EXPECT_EQ(Slurp(scratch.Path("c.ans")), "old\n");
}

// An output that cannot be replaced is found before any other is placed:
// an immutable file, another user's file in a sticky directory. Both need
// root (a user namespace's root may not set the immutable flag, and has no
// second user to run as), and this suite's name says so to ./build.sh test.
TEST(ExportCommandAsRoot, AnOutputThatCannotBeReplacedStopsThemAllBeforeAnyIsPlaced) {
  if (!HaveDefaultFont()) GTEST_SKIP() << "no " << raster::DefaultFontPath << " (Debian: console-data)";
  if (geteuid() != 0) GTEST_SKIP() << "needs root: to make a file immutable, and to run as another user";
  Scratch scratch;
  const std::vector<std::string> args{"--still", "a.png", "--animation", "b.webp", "--ans", "c.ans"};

  // Immutable, where the file system has the flag.
  scratch.Write("c.ans", "old\n");
  int fd = open(scratch.Path("c.ans").c_str(), O_RDONLY);
  int flags = 0;
  bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (immutable) {
    Result r = scratch.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestravo-export: cannot write c.ans: Operation not permitted\n");
    EXPECT_EQ(scratch.Files(), (std::set<std::string>{"c.ans"}));
    flags &= ~FS_IMMUTABLE_FL;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  }
  if (fd >= 0) close(fd);
  EXPECT_EQ(Slurp(scratch.Path("c.ans")), "old\n");

  // Root's file in a sticky directory, the run as nobody, of a copy of the
  // program that nobody may reach (the build's may be under a directory
  // only root may enter).
  constexpr uid_t Nobody = 65534;
  chmod(scratch.dir.c_str(), 0755);
  if (!export_run::EveryoneReaches(scratch.dir))
    GTEST_SKIP() << "nobody may not reach the temporary folder " << scratch.dir << " (set TMPDIR to one it may)";
  support::TempDir bin;
  scratch.program = export_run::CopyOfProgram(bin.Path());
  mkdir(scratch.Path("shared").c_str(), 0777);
  chmod(scratch.Path("shared").c_str(), 01777);
  scratch.Write("shared/c.ans", "old\n");
  chmod(scratch.Path("shared/c.ans").c_str(), 0666);
  Result r = scratch.Run({"--still", "shared/a.png", "--animation", "shared/b.webp", "--ans", "shared/c.ans"}, Nobody);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestravo-export: cannot write shared/c.ans: Operation not permitted\n");
  std::set<std::string> shared;
  if (DIR* d = opendir(scratch.Path("shared").c_str())) {
    while (dirent* e = readdir(d)) shared.insert(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(shared, (std::set<std::string>{".", "..", "c.ans"}));
  EXPECT_EQ(Slurp(scratch.Path("shared/c.ans")), "old\n");
}

}  // namespace
