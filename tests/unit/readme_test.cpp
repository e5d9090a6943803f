// The README's text pictures of the screens are the screens the tests
// expect (tests/support/screens.txt): `cmake --build build --target
// pictures` remakes both from the program, and this says when one was left
// behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/screens.h"

namespace {

std::string Readme() {
  std::ifstream file(KESTRAVO_SOURCE_DIR "/README.md", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The rows of the fenced block after "<!-- screen: NAME -->".
std::vector<std::string> Block(const std::string& readme, const std::string& name) {
  std::vector<std::string> rows;
  std::string marker = "<!-- screen: " + name + " -->\n```\n";
  size_t at = readme.find(marker);
  if (at == std::string::npos) return rows;
  std::istringstream block(readme.substr(at + marker.size(), readme.find("```\n", at + marker.size()) - at - marker.size()));
  for (std::string row; std::getline(block, row);) rows.push_back(row);
  return rows;
}

// The picture as the README shows it: to the last row that shows
// something, trailing blanks cut.
std::vector<std::string> AsInReadme(std::vector<std::string> rows) {
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

TEST(Readme, ShowsTheScreensTheTestsExpect) {
  std::string readme = Readme();
  ASSERT_FALSE(readme.empty()) << KESTRAVO_SOURCE_DIR "/README.md";
  const std::string remake = "; `cmake --build build --target pictures` remakes it";
  EXPECT_EQ(Joined(AsInReadme(support::AdvertText())), Joined(Block(readme, "advert")))
      << "the advertisement" << remake;
  EXPECT_EQ(Joined(AsInReadme({support::SignOffText})), Joined(Block(readme, "signoff")))
      << "the sign-off" << remake;
}

}  // namespace
