// Marking KESTRAVO.COM read-only, on real files in a folder of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/terminal/mark.h"
#include "tests/support/files.h"

namespace {

using support::ModeString;

// The program names the file relative to the current folder, so the test
// works in its own.
class MarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  void TearDown() override {
    if (fchdir(old_cwd_) != 0) ADD_FAILURE() << "cannot go back";
    close(old_cwd_);
  }
  std::string Mode(const char* name) const { return ModeString(dir_.ModeOf(name)); }

  support::TempDir dir_;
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
    dir_.MakeFile("KESTRAVO.COM", c.before, "MZ");
    EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0) << ModeString(c.before);
    EXPECT_EQ(Mode("KESTRAVO.COM"), ModeString(c.after)) << "from " << ModeString(c.before);
    ASSERT_EQ(unlink("KESTRAVO.COM"), 0);
  }
}

TEST_F(MarkTest, ContentIsUntouched) {
  dir_.MakeFile("KESTRAVO.COM", 0644, "MZ");
  term::SetDosAttributes("KESTRAVO.COM", 0x01);
  char bytes[4] = {};
  int fd = open("KESTRAVO.COM", O_RDONLY);
  EXPECT_EQ(read(fd, bytes, sizeof bytes), 2);
  close(fd);
  EXPECT_EQ(std::string(bytes), "MZ");
}

TEST_F(MarkTest, MissingFileIsAnErrorAndCreatesNothing) {
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 2);
  EXPECT_EQ(Mode("KESTRAVO.COM"), ModeString(std::nullopt));
}

TEST_F(MarkTest, SymbolicLinkIsNeverFollowed) {
  dir_.MakeFile("other.com", 0644, "MZ");
  ASSERT_EQ(symlink("other.com", "KESTRAVO.COM"), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
  EXPECT_EQ(Mode("other.com"), "0644") << "the file the link names is unchanged";

  ASSERT_EQ(unlink("KESTRAVO.COM"), 0);
  ASSERT_EQ(symlink("missing.com", "KESTRAVO.COM"), 0);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
}

TEST_F(MarkTest, OnlyRegularFilesAreChanged) {
  dir_.MakeFolder("KESTRAVO.COM", 0755);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0);
  EXPECT_EQ(Mode("KESTRAVO.COM"), "0755");
  ASSERT_EQ(rmdir("KESTRAVO.COM"), 0);

  dir_.MakePipe("KESTRAVO.COM", 0644);
  EXPECT_NE(term::SetDosAttributes("KESTRAVO.COM", 0x01), 0) << "and a pipe is not opened, so no hang";
  EXPECT_EQ(Mode("KESTRAVO.COM"), "0644");
}

TEST_F(MarkTest, AttributesWithoutReadOnlyChangeNothing) {
  dir_.MakeFile("KESTRAVO.COM", 0644, "MZ");
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x26), 0);  // hidden, system, archive
  EXPECT_EQ(Mode("KESTRAVO.COM"), "0644");
}

TEST_F(MarkTest, NameIsTakenInTheCurrentFolderOnly) {
  dir_.MakeFolder("sub", 0755);
  dir_.MakeFile("sub/KESTRAVO.COM", 0644, "MZ");
  EXPECT_EQ(term::SetDosAttributes("KESTRAVO.COM", 0x01), 2);
  EXPECT_EQ(Mode("sub/KESTRAVO.COM"), "0644");
}

}  // namespace
