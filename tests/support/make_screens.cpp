// Remakes the screens the tests expect from the program itself, run once
// on the simulated PC with the keys of a whole run (pc/simulated/record.h):
// the file every tier reads them from, and the text pictures of the README
// (each the fenced block after a line "<!-- screen: NAME -->").
//
//   kestravo-screens SCREENS.txt README.md
//
// The file holds two screens, the advertisement as it stands before the
// cycle and the sign-off screen the run ends on: a line "[NAME]", then its
// rows from the first to the last that shows something, each 80 cells of
// text (CP437 shown as Unicode), " | ", and the 80 cells' text colours, a
// hex digit a cell. `cmake --build build --target pictures` runs it, with
// kestravo-export for the pictures of the README.
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/simulated/record.h"
#include "tests/support/rows.h"

namespace {

constexpr char Header[] =
    "# The screens the program leaves standing, as every test expects them:\n"
    "# each tier reads them here. Made from the program itself on the\n"
    "# simulated PC by `cmake --build build --target pictures`, which remakes\n"
    "# the README's pictures too; not edited by hand. A screen is \"[NAME]\",\n"
    "# then its rows to the last that shows something, each 80 cells of text,\n"
    "# \" | \", and the cells' text colours (0-F); the rows after are blank,\n"
    "# light gray (7).\n";

struct Row {
  std::string text, colours;
  bool blank = true;
};

std::vector<Row> Shown(const vga::Machine& vga) {
  std::vector<Row> rows;
  for (const auto& cells : vga.cells) {
    Row row;
    for (const pc::Cell& cell : cells) {
      row.text += support::Utf8(cell.ch);
      row.colours += "0123456789ABCDEF"[cell.attr & 0x0F];
      row.blank = row.blank && cell.ch == ' ' && (cell.attr & 0x0F) == 7;
    }
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().blank) rows.pop_back();
  return rows;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The README with the block after "<!-- screen: NAME -->" holding the
// screen's text, trailing blanks cut; false when there is no such block.
bool ReplaceBlock(std::string& readme, const std::string& name, const std::vector<Row>& rows) {
  std::string marker = "<!-- screen: " + name + " -->\n```\n";
  size_t at = readme.find(marker);
  if (at == std::string::npos) return false;
  size_t from = at + marker.size();
  size_t to = readme.find("```\n", from);
  if (to == std::string::npos) return false;
  std::string block;
  for (const Row& row : rows) block += TrimRight(row.text) + "\n";
  readme.replace(from, to - from, block);
  return true;
}

bool Write(const char* path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  file.close();
  if (!file) perror(path);
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SCREENS.txt README.md\n", argv[0]);
    return 2;
  }
  sim::Recording recording;
  std::string error;
  if (!sim::RecordWholeRun(recording, error)) {
    fprintf(stderr, "the recorder's run: %s\n", error.c_str());
    return 1;
  }
  const std::pair<const char*, std::vector<Row>> screens[] = {{"advert", Shown(recording.advert)},
                                                              {"signoff", Shown(recording.last)}};
  std::string data = Header;
  for (const auto& [name, rows] : screens) {
    data += std::string("[") + name + "]\n";
    for (const Row& row : rows) data += row.text + " | " + row.colours + "\n";
  }

  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream readme;
  readme << in.rdbuf();
  if (!in) {
    perror(argv[2]);
    return 1;
  }
  std::string text = readme.str();
  for (const auto& [name, rows] : screens)
    if (!ReplaceBlock(text, name, rows)) {
      fprintf(stderr, "%s: no block after \"<!-- screen: %s -->\"\n", argv[2], name);
      return 1;
    }
  return Write(argv[1], data) && Write(argv[2], text) ? 0 : 1;
}
