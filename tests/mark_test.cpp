// Marking KESTRAVO.COM read-only, on real files in a folder of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/terminal/mark.h"

namespace {

class MarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestravo-mark-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    old_cwd_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    if (fchdir(old_cwd_) != 0) ADD_FAILURE() << "cannot go back";
    close(old_cwd_);
    std::string command = "chmod -R u+w '" + folder_ + "' && rm -rf '" + folder_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_;
  }
  static void MakeFile(const char* name, mode_t mode) {
    int fd = open(name, O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "MZ", 2), 2);
    close(fd);
    ASSERT_EQ(chmod(name, mode), 0);
  }
  static mode_t ModeOf(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
  }

  std::string folder_;
  int old_cwd_ = -1;
};

TEST_F(MarkTest, RegularFileLosesWriteAndSpecialBitsAndKeepsReadAndExecute) {
  struct Case {
    mode_t before, after;
  } cases[] = {
      {0644, 0444}, {0666, 0444}, {0755, 0555}, {0777, 0555}, {0600, 0400},
      {0200, 0000}, {04755, 0555}, {02775, 0555}, {01777, 0555}, {0444, 0444}, {0000, 0000},
  };
  for (const Case& c : cases) {
    MakeFile("KESTRAVO.COM", c.before);
    EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0) << std::oct << c.before;
    EXPECT_EQ(ModeOf("KESTRAVO.COM"), c.after) << "from " << std::oct << c.before;
    ASSERT_EQ(unlink("KESTRAVO.COM"), 0);
  }
}

TEST_F(MarkTest, ContentIsUntouched) {
  MakeFile("KESTRAVO.COM", 0644);
  term::SetDosAttributes("KESTRAVO.COM", 0x01);
  char bytes[4] = {};
  int fd = open("KESTRAVO.COM", O_RDONLY);
  EXPECT_EQ(read(fd, bytes, sizeof bytes), 2);
  close(fd);
  EXPECT_EQ(std::string(bytes), "MZ");
}

TEST_F(MarkTest, MissingFileIsAnErrorAndCreatesNothing) {
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 2);
  EXPECT_EQ(ModeOf("KESTRAVO.COM"), static_cast<mode_t>(-1));
}

TEST_F(MarkTest, SymbolicLinkIsNeverFollowed) {
  MakeFile("other.com", 0644);
  ASSERT_EQ(symlink("other.com", "KESTRAVO.COM"), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
  EXPECT_EQ(ModeOf("other.com"), 0644u) << "the file the link names is unchanged";

  ASSERT_EQ(unlink("KESTRAVO.COM"), 0);
  ASSERT_EQ(symlink("missing.com", "KESTRAVO.COM"), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
}

TEST_F(MarkTest, OnlyRegularFilesAreChanged) {
  ASSERT_EQ(mkdir("KESTRAVO.COM", 0755), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
  EXPECT_EQ(ModeOf("KESTRAVO.COM"), 0755u);
  ASSERT_EQ(rmdir("KESTRAVO.COM"), 0);

  ASSERT_EQ(mkfifo("KESTRAVO.COM", 0644), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0) << "and a pipe is not opened, so no hang";
  EXPECT_EQ(ModeOf("KESTRAVO.COM"), 0644u);
}

TEST_F(MarkTest, AttributesWithoutReadOnlyChangeNothing) {
  MakeFile("KESTRAVO.COM", 0644);
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x26), 0);  // hidden, system, archive
  EXPECT_EQ(ModeOf("KESTRAVO.COM"), 0644u);
}

TEST_F(MarkTest, NameIsTakenInTheCurrentFolderOnly) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  MakeFile("sub/KESTRAVO.COM", 0644);
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 2);
  EXPECT_EQ(ModeOf("sub/KESTRAVO.COM"), 0644u);
}

}  // namespace
