// The host contract (tests/contract/) on the terminal host, which needs a
// terminal of its own: the contract's program run in a pseudo-terminal,
// its results read back from GoogleTest's report.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/e2e/session.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

TEST(HostContract, HoldsForTheTerminalHost) {
  support::TempDir dir;
  Options options;
  options.program = KESTRAVO_CONTRACT_TERMINAL;
  options.directory = dir.Path();
  options.arguments = {"--gtest_output=xml:" + dir.PathOf("report.xml")};
  Session session(options);
  std::optional<ExitStatus> status = session.WaitForExit();
  ASSERT_TRUE(status) << "the contract's program did not end\n" << session.Snapshot().Describe();
  std::ifstream file(dir.PathOf("report.xml"));
  std::stringstream report;
  report << file.rdbuf();
  EXPECT_EQ("exit code 0", status->ToString()) << report.str();
  EXPECT_NE(std::string::npos, report.str().find("tests=\"4\" failures=\"0\"")) << report.str();
  EXPECT_EQ("", SettingsDifferences(session.SettingsBefore(), session.Settings())) << "the terminal handed back";
}

}  // namespace
}  // namespace e2e
