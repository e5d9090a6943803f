// kestravo-export as a user runs it: what it writes, and how it refuses.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "decoded.h"
#include "pc/raster/font.h"

namespace {

struct Result {
  int status = -1;
  std::string err, out;
};

std::string Slurp(const std::string& path) {
  decoded::Bytes bytes = decoded::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A working directory of its own, removed afterwards.
struct Scratch {
  support::TempDir temp;
  std::string dir = temp.Path();
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
  Result Run(const std::vector<std::string>& args) const {
    std::string out = Path(".out"), err = Path(".err");
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(KESTRAVO_EXPORT)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KESTRAVO_EXPORT, argv.data());
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Result result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = Slurp(out);
    result.err = Slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return result;
  }
};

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

}  // namespace
